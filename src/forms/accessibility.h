// What a screen reader is told of the program's windows and decorations, beyond the names
// that keys.h gives controls.
//
// Qt speaks of a window made from a plain widget (every form, the help window) as a "filler",
// a part of something else; here each is a window (AT-SPI "frame"), or a dialog where the form
// says so (the About box). The drop shadows and decorative pictures are graphics without a
// name: a shadow inside a frame would otherwise be named after the frame's caption, as the
// button beside it is. Installed once, by the first form made; dialogs keep Qt's own roles.
#pragma once

class QWidget;

namespace tally::forms {

void installFormAccessibility();

// A window spoken of as a dialog rather than as a window of its own.
void speakAsDialog(QWidget* window);

}  // namespace tally::forms
