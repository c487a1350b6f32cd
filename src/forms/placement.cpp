#include "forms/placement.h"

#include <algorithm>
#include <array>

namespace tally::forms {

QRect keptInside(QRect rect, const QRect& area) {
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() - rect.width() + 1)));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() - rect.height() + 1)));
    return rect;
}

QRect besideWindow(const QRect& window, QSize wanted, QSize least, const QRect& area, int gap) {
    struct Side {
        QRect room;               // the free part of the area on that side
        bool horizontal = false;  // right or left: the window stands beside, not under or over
        bool after = false;       // right or below
    };
    const std::array<Side, 4> sides = {{
        {QRect(QPoint(window.right() + 1 + gap, area.top()), area.bottomRight()), true, true},
        {QRect(area.topLeft(), QPoint(window.left() - 1 - gap, area.bottom())), true, false},
        {QRect(QPoint(area.left(), window.bottom() + 1 + gap), area.bottomRight()), false, true},
        {QRect(area.topLeft(), QPoint(area.right(), window.top() - 1 - gap)), false, false},
    }};
    // The room a side gives, measured as the part of the wanted size that fits there.
    auto fits = [&](const QRect& room) {
        const QSize s = wanted.boundedTo(room.isValid() ? room.size() : QSize(0, 0));
        return static_cast<long long>(s.width()) * s.height();
    };
    // The first side, in reading order, that gives the whole size; else the one that gives
    // the most of it.
    const long long whole = static_cast<long long>(wanted.width()) * wanted.height();
    const Side* best = &sides[0];
    for (const Side& side : sides) {
        if (fits(side.room) == whole) {
            best = &side;
            break;
        }
        if (fits(side.room) > fits(best->room)) {
            best = &side;
        }
    }
    const QSize room = best->room.isValid() ? best->room.size() : QSize(0, 0);
    QSize size = wanted.boundedTo(room).expandedTo(least).boundedTo(area.size());
    QRect place(QPoint(0, 0), size);
    // Level with the window's top (left) edge where the room allows, on the chosen side.
    if (best->horizontal) {
        place.moveTop(window.top());
        place.moveLeft(best->after ? best->room.left() : best->room.right() - size.width() + 1);
    } else {
        place.moveLeft(window.left());
        place.moveTop(best->after ? best->room.top() : best->room.bottom() - size.height() + 1);
    }
    return keptInside(place, area);
}

QList<QPoint> placesBeside(const QRect& owner, QSize size, int gap, const QList<Beside>& sides) {
    QList<QPoint> places;
    for (const Beside side : sides) {
        switch (side) {
            case Beside::Right:
                places.append({owner.right() + 1 + gap, owner.top()});
                break;
            case Beside::Below:
                places.append({owner.left(), owner.bottom() + 1 + gap});
                break;
            case Beside::Left:
                places.append({owner.left() - gap - size.width(), owner.top()});
                break;
            case Beside::Above:
                places.append({owner.left(), owner.top() - gap - size.height()});
                break;
        }
    }
    return places;
}

std::optional<QPoint> firstFitting(const QList<QPoint>& places, QSize size, const QRect& room) {
    for (const QPoint& at : places) {
        if (room.contains(QRect(at, size))) {
            return at;
        }
    }
    return std::nullopt;
}

QPoint leastCovering(const QList<QPoint>& places, QSize size, const QRect& room,
                     const QRect& owner) {
    QPoint best;
    qint64 covered = -1;
    for (const QPoint& wanted : places) {
        const QPoint at(std::clamp(wanted.x(), room.left(), room.right() - size.width()),
                        std::clamp(wanted.y(), room.top(), room.bottom() - size.height()));
        const QRect over = QRect(at, size).intersected(owner);
        const qint64 area = over.isEmpty() ? 0 : qint64{over.width()} * over.height();
        if (covered < 0 || area < covered) {
            best = at;
            covered = area;
        }
        if (area == 0) {
            break;
        }
    }
    return best;
}

}  // namespace tally::forms
