// A data folder for the record editor tests: a temporary HOME whose Tally folder holds
// table files made with the engine, and the engine's view of them for checking what was
// stored.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/temporaryhome.h"

namespace tally::records::test {

class DataFolder {
public:
    // Points HOME at a fresh temporary folder holding an empty "Tally" folder; the old HOME
    // comes back when this goes.
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    bool isValid() const;
    QString path() const;  // the data folder
    QString home() const;  // the temporary HOME

    // Creates the table file of a catalogue table, one character field per catalogue field,
    // as wide as its entry limit (20 where there is none) unless `widths` says otherwise.
    // Rows give values in catalogue field order; missing values are blank.
    bool createTable(const QString& table, const QList<QStringList>& rows = {},
                     const QMap<QString, int>& widths = {});
    // Every catalogue table of the ten record editors, each with `rows` records whose first
    // field reads "<table> 1", "<table> 2", ... and whose other fields stay blank.
    bool createEditorTables(int rows);

    // The live records of a table as the engine reads them, values in catalogue field order.
    QList<QStringList> records(const QString& table) const;

private:
    testsupport::TemporaryHome home_;
};

}  // namespace tally::records::test
