// The four ledger forms' designs as data: window place, title, picture, text-box column,
// grid place and look. Fields, entry limits and grid columns come from the table catalogue.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "forms/twips.h"

namespace tally::accounts {

using forms::TwipsRect;

struct LedgerDesign {
    QString form;      // e.g. "frmchecking"; its table is looked up in the catalogue
    TwipsRect window;  // screen coordinates
    QString title;     // Label1's caption
    QColor titleColor;
    TwipsRect titlePlace;  // relative to the form, as every place below
    QString picture;       // SVG resource drawn in Picture1
    TwipsRect picturePlace;
    bool financialSources = false;  // Label2 "Financial Sources" inside Picture1
    int boxLeft = 0;                // txtFields column
    int boxWidth = 0;
    QList<int> boxTops;  // one per field, txtFields order
    TwipsRect gridPlace;
    QColor gridBackground;
    double cellPoints = 0;  // the grid's cell font size (the header font is fixed)
};

// frmchecking, frmpayroll, frmloans, frminvest, in the chooser's button order.
const QList<LedgerDesign>& ledgerDesigns();

}  // namespace tally::accounts
