// A data folder for the tests of the forms over tables: a fresh temporary folder the program
// takes as its data folder for the life of the object, tables made in it with the engine, and
// the engine's view of what was stored.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "data/dbase/table.h"

namespace tally::testsupport {

class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    bool isValid() const;
    QString path() const;  // the data folder
    QString tablePath(const QString& table) const;

    // Creates `table`.dbf with these fields and rows (values in field order, ISO format).
    bool create(const QString& table, const std::vector<dbase::FieldSpec>& fields,
                const std::vector<std::vector<std::string>>& rows = {});
    // Creates the table file of a catalogue table, one character field per catalogue field,
    // as wide as its entry limit (20 where there is none) unless `widths` says otherwise.
    // Rows give values in catalogue field order; missing values are blank.
    bool createTable(const QString& table, const QList<QStringList>& rows = {},
                     const QMap<QString, int>& widths = {});
    // Every catalogue table of the ten record editors, each with `rows` records whose first
    // field reads "<table> 1", "<table> 2", ... and whose other fields stay blank.
    bool createEditorTables(int rows);

    // The live records of a catalogue table as the engine reads them, values in catalogue
    // field order.
    QList<QStringList> records(const QString& table) const;
    // The live records' text of one field, in file order.
    QStringList stored(const QString& table, const QString& field) const;
    // Appends a record as another user would, through the engine; values as "FIELD=value".
    bool appendAsOtherUser(const QString& table, const QStringList& fieldEqualsValue);

private:
    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace tally::testsupport
