/*
 * Turns one table's records into a printable and exportable report. The request's table name is
 * looked up in the catalogue, the file is opened through a list model, and the filter and then the
 * sort are applied to that model before its counts and rows are read. The column fields, their
 * alignments and the amount flags are parallel lists in the form's field order, so one index
 * serves them all. The first step that fails ends the work and its status goes back to the caller.
 */
#include "reports/tablelistreport.h"

#include <memory>

#include "data/amount.h"
#include "data/catalogue.h"
#include "data/ledgertotals.h"
#include "data/listmodel.h"
#include "data/recordset.h"
#include "reports/reading.h"

namespace tally::reports {

ListColumns listColumns(const QString& table) {
    ListColumns out;
    const data::FormTable* t = data::tableNamed(table);
    if (t == nullptr) {
        return out;
    }
    out.fields = data::formFieldNames(*t);
    for (const QString& f : out.fields) {
        Qt::Alignment alignment = Qt::AlignLeft;
        // A field with no grid column stays left-aligned; if several grid columns name the field,
        // the last one decides.
        for (const data::GridColumn& c : t->gridColumns) {
            if (c.field == f) {
                alignment = c.alignment;
            }
        }
        out.alignments << alignment;
    }
    return out;
}

QString listSelection(int shown, int live, const data::FindQuery& filter, const QString& sortField,
                      Qt::SortOrder order) {
    QString text;
    const QString records = live == 1 ? QStringLiteral("record") : QStringLiteral("records");
    if (filter.text.isEmpty()) {
        text = QStringLiteral("All %1 %2").arg(live).arg(records);
    } else {
        const QString where = filter.fields.size() == 1 ? QStringLiteral(" in ") + filter.fields[0]
                                                        : QStringLiteral(" in any field");
        // The two counts go in first, then the three strings in a single call, so a filter text
        // that itself contains something like %5 is printed as typed and not taken for a place
        // marker.
        text = QStringLiteral("%1 of %2 %3 with \"%4\"%5")
                   .arg(shown)
                   .arg(live)
                   .arg(records, filter.text, where);
        if (filter.matchCase) {
            text += QStringLiteral(", case matched");
        }
        if (filter.wholeField) {
            text += QStringLiteral(", whole field");
        }
    }
    if (!sortField.isEmpty()) {
        text += QStringLiteral(", by ") + sortField;
        if (order == Qt::DescendingOrder) {
            text += QStringLiteral(", descending");
        }
    }
    return text;
}

Result<Report> tableListReport(const QString& folder, const TableListRequest& request,
                               const QLocale& locale) {
    const data::FormTable* t = data::tableNamed(request.table);
    if (t == nullptr) {
        return Status::notFound("no form shows a table " + request.table.toStdString());
    }
    // Only the path is taken from this table; the model opens the file itself.
    auto table = openTable(folder, request.table);
    if (!table) {
        return table.status();
    }
    const QString path = QString::fromStdString((*table)->path());
    const ListColumns columns = listColumns(request.table);
    QList<data::ListModel::Column> modelColumns;
    for (qsizetype i = 0; i < columns.fields.size(); ++i) {
        modelColumns.append({columns.fields[i], columns.alignments[i]});
    }
    // Shared because the row function given to the report below keeps its own copy, so the model
    // lives as long as that function does.
    auto model = std::make_shared<data::ListModel>();
    if (Status s = model->open(path, modelColumns, data::userTextFormat(locale), locale); !s) {
        return s;
    }
    data::FindQuery filter = request.filter;
    filter.locale = locale;
    if (filter.fields.isEmpty()) {
        filter.fields = columns.fields;
    }
    if (!filter.text.isEmpty()) {
        if (Status s = model->setFilter(filter); !s) {
            return s;
        }
    }
    // An empty or unknown sort field gives -1: the rows are then not sorted, and the selection
    // text names no sort.
    const int sortColumn = static_cast<int>(columns.fields.indexOf(request.sortField));
    if (sortColumn >= 0) {
        if (Status s = model->sortBy(sortColumn, request.order); !s) {
            return s;
        }
    }

    Report report;
    report.title = t->title;
    report.table = QStringLiteral("Table ") + t->table;
    // The request's own filter is passed, not the copy with its fields filled in, so a search of
    // all fields reads "in any field" even for a form with a single field.
    report.period = listSelection(model->rowCount(), model->liveCount(), request.filter,
                                  sortColumn >= 0 ? request.sortField : QString(), request.order);
    // Amounts stand right-aligned in the locale's format; every other value as the form shows
    // it (a ZIP code or an account number is no amount).
    const QStringList amountFields = data::amountFields(request.table);
    QList<bool> amounts;
    for (qsizetype i = 0; i < columns.fields.size(); ++i) {
        const bool number = amountFields.contains(columns.fields[i]);
        amounts << number;
        const dbase::Table* file = model->table();
        const int field = file->fieldIndex(columns.fields[i].toStdString());
        const int width = field >= 0 ? file->fields()[static_cast<std::size_t>(field)].width : 10;
        // The width is the larger of the field's width and its name's length, held between 6 and
        // 30: a 2-wide field with a 5-letter name gets 6, a 50-wide one gets 30. A field the file
        // lacks counts as 10 wide.
        report.columns.append(
            {columns.fields[i], number ? Qt::AlignRight : columns.alignments[i],
             std::clamp(std::max(width, static_cast<int>(columns.fields[i].size())), 6, 30)});
    }
    const numbers::NumberSyntax syntax = data::amountSyntax(locale);
    report.addLines(model->rowCount(), [model, amounts, syntax, locale](qint64 row) {
        QStringList cells;
        QStringList csv;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString text = model->text(static_cast<int>(row), c);
            if (amounts[c]) {
                const AmountCell cell = amountCell(text, syntax, locale);
                cells << cell.shown;
                csv << cell.csv;
            } else {
                cells << text;
                csv << text;
            }
        }
        return ReportLine::row(cells, csv);
    });
    if (model->rowCount() == 0) {
        report.addLine(ReportLine::note(QStringLiteral("No records to list.")));
    }
    return report;
}

}  // namespace tally::reports
