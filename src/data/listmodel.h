// ListModel: the live records of one table as rows, with chosen fields as columns, sorted by
// any column and filtered as Find matches.
//
// Lean on a table of any size: the model keeps the record number of each row it shows (four
// bytes) and nothing of their text; a view reads the cells it paints from the table file,
// through a few records kept at hand. The table is opened read-only on a handle of its own,
// so the form's record set and current record are left alone.
//
// Sorting reads the sort column in large blocks into a compact key per row (16 bytes while
// the sort runs, nothing after it):
// - text in the user's collation (data/collation.h): the first bytes of its collation key,
//   and further bytes only for the rows whose first ones tie;
// - a column whose entries are mostly numbers (read as the boxes read them, data/amount.h)
//   or mostly dates (data/datetext.h) sorts by value; N and F fields are numbers and D fields
//   dates by their type. In such a column the blank entries come first and the entries that
//   are no number (no date) last, in collation order among themselves;
// - descending is the exact reverse of ascending, but rows with equal values keep the
//   table's order either way.
// Filtering is Find's matcher (data/find.h) over the whole table in one pass: the rows are the
// records that Find Next would stop at.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/status.h"
#include "data/dbase/table.h"
#include "data/find.h"

namespace tally::data {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    // How the sort column's entries were compared.
    enum class Kind { Text, Number, Date };

    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    // Opens the table file and shows its live records in file order. `format`: how its values
    // show (the record set's); `locale`: whose collation, numbers and dates the sort reads.
    // Columns whose field the table lacks stay empty.
    Status open(const QString& path, QList<Column> columns, const dbase::TextFormat& format,
                const QLocale& locale = QLocale());
    bool isOpen() const;
    QString filePath() const;
    const QList<Column>& columns() const;
    const dbase::Table* table() const;
    const dbase::TextFormat& textFormat() const;

    // Reads the table again (records other users added, changed or deleted), then filters
    // and sorts as before.
    Status refresh();

    // Shows only the records the query matches (the fields named by the query; an empty text:
    // every record), sorted as before.
    Status setFilter(const FindQuery& query);
    const FindQuery& filter() const;
    bool isFiltered() const;

    // Sorts by a column, or back to the table's order with -1.
    Status sortBy(int column, Qt::SortOrder order = Qt::AscendingOrder);
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;
    Kind sortKind() const;

    // The live records of the table as last read, shown or not.
    int liveCount() const;
    // The record number (1-based, in the file) of a row, 0 outside the rows; and the row of a
    // record, -1 when it is not shown.
    std::uint32_t recordAt(int row) const;
    int rowOf(std::uint32_t recno) const;
    // A cell as the form shows it ("" when the record cannot be read).
    QString text(int row, int column) const;
    // The cells are read from the file again when next shown (after this program wrote a
    // record); the rows stay as they are.
    void rereadCells();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // As sortBy(), for views; a failure leaves the rows as they were.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tally::data
