// Where windows go on the screen: inside the room the screen gives, and beside another window
// rather than over it.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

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

enum class Beside { Right, Below, Left, Above };

// The top-left corners that put a window of `size` (its frame included) beside `owner` (a
// frame), `gap` pixels off, level with its top or left edge: one for each of `sides`, in turn.
QList<QPoint> placesBeside(const QRect& owner, QSize size, int gap, const QList<Beside>& sides);

// The first of `places` where a window of `size` lies inside `room` whole; none when none does.
std::optional<QPoint> firstFitting(const QList<QPoint>& places, QSize size, const QRect& room);

// Each of `places` kept inside `room`: the first that covers nothing of `owner`, else the one
// that covers the least of it.
QPoint leastCovering(const QList<QPoint>& places, QSize size, const QRect& room,
                     const QRect& owner);

}  // namespace tally::forms
