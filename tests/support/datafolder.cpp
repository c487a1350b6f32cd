/*
 * Builds table files in a temporary folder and reads them back through the engine, so that a test
 * can compare what was stored with what it expected. The constructor points the program's data
 * folder at the temporary one and the destructor restores the former setting, so objects whose
 * lives overlap must go in reverse order of their making. Tables of either kind are made by
 * create(); those from the catalogue get their field list there first. Reading and appending open
 * the table anew by its path, and so work from the file itself.
 */
#include "support/datafolder.h"

#include <QDir>

#include "data/catalogue.h"
#include "data/datafolder.h"
#include "support/liverecords.h"
#include "support/lookup.h"

namespace tally::testsupport {

// The data folder is a folder inside the temporary one, so that what the program keeps beside
// it (the "<folder> Backups" folder) goes with the temporary folder too.
DataFolder::DataFolder() : previous_(data::dataFolder()) {
    // The result is not looked at here: isValid() finds out by checking that the folder exists.
    QDir(dir_.path()).mkdir(QStringLiteral("Data"));
    data::setDataFolder(path());
}

DataFolder::~DataFolder() {
    // This body runs before dir_ is destroyed, so the setting has left the temporary folder by the
    // time it is deleted.
    data::setDataFolder(previous_);
}

bool DataFolder::isValid() const {
    return dir_.isValid() && QDir(path()).exists();
}

QString DataFolder::path() const {
    return dir_.filePath(QStringLiteral("Data"));
}

QString DataFolder::tablePath(const QString& table) const {
    return QDir(path()).filePath(table + QStringLiteral(".dbf"));
}

bool DataFolder::create(const QString& table, const std::vector<dbase::FieldSpec>& fields,
                        const std::vector<std::vector<std::string>>& rows) {
    const std::string file = tablePath(table).toStdString();
    if (!dbase::Table::create(file, fields)) {
        return false;
    }
    // A newly created file is already a complete table without records, so there is nothing to
    // open it for.
    if (rows.empty()) {
        return true;
    }
    auto opened = dbase::Table::open(file);
    return opened && opened.value()->appendMany(rows, dbase::TextFormat::iso()).ok();
}

bool DataFolder::createTable(const QString& table, const QList<QStringList>& rows,
                             const QMap<QString, int>& widths) {
    const data::FormTable* spec = tableByName(table);
    if (spec == nullptr) {
        return false;
    }
    std::vector<dbase::FieldSpec> fields;
    for (const data::FormField& f : spec->fields) {
        // Widths must stay within 255, since the cast below keeps one byte: 300 would become 44.
        const int width = widths.value(f.name, f.entryLimit > 0 ? f.entryLimit : 20);
        fields.push_back({f.name.toStdString(), dbase::FieldType::Character,
                          static_cast<std::uint8_t>(width), 0});
    }
    std::vector<std::vector<std::string>> values;
    for (const QStringList& row : rows) {
        // Starts with an empty string for each field, so a short row leaves the rest blank; with
        // three fields, a row of five values loses its last two.
        std::vector<std::string> record(fields.size());
        for (int i = 0; i < row.size() && i < static_cast<int>(record.size()); ++i) {
            record[static_cast<std::size_t>(i)] = row[i].toStdString();
        }
        values.push_back(std::move(record));
    }
    return create(table, fields, values);
}

bool DataFolder::createEditorTables(int rows) {
    for (const data::FormTable& spec : data::catalogue()) {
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
    const data::FormTable* spec = tableByName(table);
    auto opened = dbase::Table::open(tablePath(table).toStdString(), dbase::OpenMode::ReadOnly);
    // An unknown table or a failed open gives the same empty list as a table without live records.
    if (spec == nullptr || !opened) {
        return out;
    }
    const dbase::Table& t = *opened.value();
    auto live = liveRecords(t);
    if (!live) {
        return out;
    }
    for (std::uint32_t recno : live.value()) {
        auto raw = t.read(recno);
        // A record that cannot be read is left out, so the list can be shorter than the number of
        // live records.
        if (!raw) {
            continue;
        }
        QStringList row;
        for (const data::FormField& f : spec->fields) {
            auto text =
                t.text(raw->view(), t.fieldIndex(f.name.toStdString()), dbase::TextFormat::iso());
            row << (text ? QString::fromStdString(text.value()) : QString());
        }
        out << row;
    }
    return out;
}

QStringList DataFolder::stored(const QString& table, const QString& field) const {
    auto opened = dbase::Table::open(tablePath(table).toStdString(), dbase::OpenMode::ReadOnly);
    if (!opened) {
        return {QStringLiteral("<cannot open: %1>")
                    .arg(QString::fromStdString(opened.status().message()))};
    }
    const dbase::Table& t = *opened.value();
    const int index = t.fieldIndex(field.toStdString());
    auto live = liveRecords(t);
    if (index < 0 || !live) {
        return {QStringLiteral("<no field %1>").arg(field)};
    }
    QStringList values;
    for (std::uint32_t recno : live.value()) {
        auto raw = t.read(recno);
        // A failed read passes its status on as a failed text, so one check below covers both and
        // the marker keeps the record's place in the list.
        auto text = raw ? t.text(raw->view(), index, dbase::TextFormat::iso())
                        : Result<std::string>(raw.status());
        values << (text ? QString::fromStdString(*text) : QStringLiteral("<unreadable>"));
    }
    return values;
}

bool DataFolder::appendAsOtherUser(const QString& table, const QStringList& fieldEqualsValue) {
    auto opened = dbase::Table::open(tablePath(table).toStdString());
    if (!opened) {
        return false;
    }
    dbase::Table& t = *opened.value();
    std::vector<std::string> values(t.fields().size());
    for (const QString& pair : fieldEqualsValue) {
        // Splits at the first equals sign, so a value may hold more of them: "NOTE=a=b" puts "a=b"
        // in NOTE.
        const int eq = static_cast<int>(pair.indexOf(QLatin1Char('=')));
        const int index = t.fieldIndex(pair.left(eq).toStdString());
        // An unknown field ends the call before the append, so nothing is written.
        if (index < 0) {
            return false;
        }
        values[static_cast<std::size_t>(index)] = pair.mid(eq + 1).toStdString();
    }
    return t.append(values, dbase::TextFormat::iso()).ok();
}

}  // namespace tally::testsupport
