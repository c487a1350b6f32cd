// The program's forms and what it does before it ends, set up as the program runs them; the
// tests of the whole program set up the same.
#pragma once

namespace tally::app {

// Registers every form (the shell's, the ten record editors, the account chooser and its
// ledgers, the six calculators) with the forms registry, and makes Exit store every pending
// record edit first; one that cannot be stored keeps the program open with its message shown.
void setUpProgram();

}  // namespace tally::app
