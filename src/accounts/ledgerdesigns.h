// The four ledger forms' designs as data: window place, title, picture, text-box column,
// grid place and look. Fields, entry limits and grid columns come from the table catalogue.
#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

namespace tally::accounts {

struct LedgerDesign {
    QString form;   // e.g. "frmchecking"; its table is looked up in the catalogue
    QRect window;   // twips, screen coordinates
    QString title;  // Label1's caption
    QColor titleColor;
    QRect titleRect;  // twips, relative to the form
    QString picture;  // SVG resource drawn in Picture1
    QRect pictureRect;
    bool financialSources;  // Label2 "Financial Sources" inside Picture1
    int boxLeft;            // txtFields column
    int boxWidth;
    QList<int> boxTops;  // one per field, txtFields order
    QRect gridRect;
    QColor gridBackground;
    double cellPoints;  // the grid's cell font size (the header font is fixed)
};

// frmchecking, frmpayroll, frmloans, frminvest, in the chooser's button order.
const QList<LedgerDesign>& ledgerDesigns();
const LedgerDesign* ledgerDesign(const QString& form);

}  // namespace tally::accounts
