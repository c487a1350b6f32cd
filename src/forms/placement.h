// Where windows go on the screen: inside the room the screen gives, and beside another window
// rather than over it.
#pragma once

#include <QRect>
#include <QSize>

namespace tally::forms {

// `rect` moved the least that puts it inside `area` (its top-left corner inside when it is
// larger than the area).
QRect keptInside(QRect rect, const QRect& area);

// A place for a window of `wanted` size beside `window` inside `area`, `gap` pixels off: the
// first of its right, left, below and above that gives the whole size, else the side that
// gives the most of it. There the window takes the room the side has, up to `wanted` and never
// less than `least` (nor more than the area), kept inside the area: where no side gives
// `least`, it lies over `window` as little as it can.
QRect besideWindow(const QRect& window, QSize wanted, QSize least, const QRect& area, int gap);

}  // namespace tally::forms
