// Maps the font faces the forms name to faces this system has, once at start-up.
#pragma once

namespace tally::forms {

// "MS Sans Serif", "Broadview", "Fitzgerald", "Impact" and "Moderne" become faces that the
// set-up installs (Liberation, URW). Sizes stay as the forms give them.
void installFontSubstitutions();

}  // namespace tally::forms
