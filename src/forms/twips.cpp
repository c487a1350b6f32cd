/*
 * Converts between twips and pixels with one cached DPI value, which the rectangle, size and point
 * helpers share.
 */
#include "forms/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tally::forms {

double logicalDpi() {
    // Read once and kept, so the first call belongs after the application object exists; without a
    // screen, 96 would stay for the whole run.
    static const double dpi = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double d = screen ? screen->logicalDotsPerInch() : 96.0;
        return d > 0 ? d : 96.0;
    }();
    return dpi;
}

int twipsToPixels(int twips) {
    // Rounds to the nearest pixel: at 96 DPI, 22 twips give 1 and 23 give 2.
    return static_cast<int>(std::lround(twips * logicalDpi() / 1440.0));
}

double pixelsToTwips(double pixels) {
    return pixels * 1440.0 / logicalDpi();
}

QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

QRect twipsRect(const TwipsRect& rect) {
    return twipsRect(rect.left, rect.top, rect.width, rect.height);
}

QSize twipsSize(int width, int height) {
    return {twipsToPixels(width), twipsToPixels(height)};
}

QPoint twipsPoint(int left, int top) {
    return {twipsToPixels(left), twipsToPixels(top)};
}

QFont designFont(const QString& face, double points) {
    QFont font(face);
    font.setPointSizeF(points);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

}  // namespace tally::forms
