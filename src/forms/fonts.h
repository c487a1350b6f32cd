// Maps the design's font faces to faces this system has, once at start-up.
#pragma once

namespace tally::forms {

// "MS Sans Serif", "Broadview", "Fitzgerald", "Impact" and "Moderne" become faces that the
// set-up installs (Liberation, URW). Sizes stay as designed.
void installFontSubstitutions();

}  // namespace tally::forms
