// Conversion of design units (twips, 1/1440 inch) to device-independent pixels.
//
// Every place and size in the form designs is given in twips. They are turned into
// pixels here and nowhere else, at the primary screen's logical DPI (96 on most desktops,
// so 15 twips make one pixel).
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tally::forms {

// A place of a design: left, top, width and height in twips.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipsRect&) const = default;
};

// Pixels per inch used for all conversions; read once from the primary screen.
double logicalDpi();

int twipsToPixels(int twips);
double pixelsToTwips(double pixels);
QRect twipsRect(int left, int top, int width, int height);
QRect twipsRect(const TwipsRect& rect);
QSize twipsSize(int width, int height);
QPoint twipsPoint(int left, int top);

// A design font: a face name and a size in points, regular weight.
QFont designFont(const QString& face, double points);

}  // namespace tally::forms
