/*
 * Makes table files in a temporary data folder and reads them back, so that a test can compare
 * what was stored with what it expects. The catalogue gives each table its fields: createTable
 * turns them into a file and appends the rows, createEditorTables calls it once for each record
 * editor table, and records opens the file again, read-only, for the live rows. Writing and
 * reading both use the ISO text format, so a value goes out and comes back in one encoding.
 */
#include "fixture.h"

#include <QDir>

#include "data/catalogue.h"
#include "data/dbase/table.h"

namespace tally::records::test {

namespace {

std::string tablePath(const QString& folder, const QString& table) {
    return QDir(folder).filePath(table + QStringLiteral(".dbf")).toStdString();
}

}  // namespace

DataFolder::DataFolder() = default;
DataFolder::~DataFolder() = default;

bool DataFolder::isValid() const {
    return home_.isValid();
}

QString DataFolder::home() const {
    return home_.home();
}

QString DataFolder::path() const {
    return home_.dataFolder();
}

bool DataFolder::createTable(const QString& table, const QList<QStringList>& rows,
                             const QMap<QString, int>& widths) {
    const data::TableSpec* spec = data::tableByName(table);
    if (spec == nullptr) {
        return false;
    }
    std::vector<dbase::FieldSpec> fields;
    for (const data::FieldSpec& f : spec->fields) {
        // A width given by the caller wins, then the entry limit, then 20: a field with limit 30
        // gets 30, one with limit 0 gets 20. It is narrowed to eight bits below, so it has to stay
        // at 255 or less.
        const int width = widths.value(f.name, f.entryLimit > 0 ? f.entryLimit : 20);
        fields.push_back({f.name.toStdString(), dbase::FieldType::Character,
                          static_cast<std::uint8_t>(width), 0});
    }
    const std::string file = tablePath(path(), table);
    if (!dbase::Table::create(file, fields)) {
        return false;
    }
    auto opened = dbase::Table::open(file);
    if (!opened) {
        return false;
    }
    for (const QStringList& row : rows) {
        // One slot per field whatever the row's length: with three fields, a row of one value
        // leaves two empty, and a row of five loses its last two.
        std::vector<std::string> values(fields.size());
        for (int i = 0; i < row.size() && i < static_cast<int>(values.size()); ++i) {
            values[static_cast<std::size_t>(i)] = row[i].toStdString();
        }
        if (!opened.value()->append(values, dbase::TextFormat::iso())) {
            return false;
        }
    }
    return true;
}

bool DataFolder::createEditorTables(int rows) {
    for (const data::TableSpec& spec : data::catalogue()) {
        if (spec.kind != data::FormKind::RecordEditor) {
            continue;
        }
        QList<QStringList> values;
        for (int i = 1; i <= rows; ++i) {
            values << QStringList{QStringLiteral("%1 %2").arg(spec.table).arg(i)};
        }
        if (!createTable(spec.table, values)) {
            return false;
        }
    }
    return true;
}

QList<QStringList> DataFolder::records(const QString& table) const {
    QList<QStringList> out;
    const data::TableSpec* spec = data::tableByName(table);
    auto opened = dbase::Table::open(tablePath(path(), table), dbase::OpenMode::ReadOnly);
    // An unknown table and a file that does not open both give an empty list, the same as a table
    // with no live records.
    if (spec == nullptr || !opened) {
        return out;
    }
    const dbase::Table& t = *opened.value();
    auto live = t.liveRecords();
    if (!live) {
        return out;
    }
    for (std::uint32_t recno : live.value()) {
        auto raw = t.read(recno);
        if (!raw) {
            continue;
        }
        QStringList row;
        for (const data::FieldSpec& f : spec->fields) {
            auto text =
                t.text(raw->view(), t.fieldIndex(f.name.toStdString()), dbase::TextFormat::iso());
            // A field that cannot be read still takes its place in the row, so later values keep
            // their catalogue position.
            row << (text ? QString::fromStdString(text.value()) : QString());
        }
        out << row;
    }
    return out;
}

}  // namespace tally::records::test
