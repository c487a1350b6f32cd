// The table list: a table's records as its List window shows them, with its columns, its sort
// and its filter.
#pragma once

#include <QLocale>
#include <QString>

#include "core/status.h"
#include "data/find.h"
#include "reports/report.h"

namespace tally::reports {

struct TableListRequest {
    QString table;      // the catalogue table ("Customer")
    QString sortField;  // "" for the table's order
    Qt::SortOrder order = Qt::AscendingOrder;
    data::FindQuery filter;  // an empty text: every record; no fields: all the form's fields
};

// The fields as the List window shows them: the form's fields in screen order, aligned as the
// ledger's grid aligns them (left on the record editors).
struct ListColumns {
    QStringList fields;
    QList<Qt::Alignment> alignments;
};
ListColumns listColumns(const QString& table);

// Reads the table in `folder` (read-only) and lays out its list.
Result<Report> tableListReport(const QString& folder, const TableListRequest& request,
                               const QLocale& locale = QLocale());

// What a list shows, in words: "All 412 records", "37 of 412 records with "smith" in NAME",
// then ", by CITY" (descending: ", by CITY, descending").
QString listSelection(int shown, int live, const data::FindQuery& filter, const QString& sortField,
                      Qt::SortOrder order);

}  // namespace tally::reports
