// The program's forms and what it does before it ends, set up as the program runs them; the
// tests of the whole program set up the same.
#pragma once

namespace tally::app {

// Registers every form (the shell's, the ten record editors, the account chooser and its
// ledgers, the six calculators) with the forms registry, and makes every end of the program
// store every pending record edit first and then ask, once, about notes not saved to a file
// (Save, Discard, Cancel). A record that cannot be stored, or Cancel, keeps the program open
// with its message shown. An unattended end (shell::Ending) asks nothing: it stores what it
// can and writes what it could not keep (the cause and what was typed; the editors whose
// notes were not saved) to standard error.
void setUpProgram();

}  // namespace tally::app
