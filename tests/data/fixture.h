// Small table files for the data-layer tests, written with the engine itself.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "data/dbase/table.h"
#include "support/files.h"

namespace fixture {

using tally::testsupport::readAll;

// Fields of the test tables: all character fields, width as given.
struct Column {
    const char* name;
    int width;
};

inline std::string path(const QTemporaryDir& dir, const QString& table) {
    return QDir(dir.path()).filePath(table + ".dbf").toStdString();
}

// Creates `table`.dbf in dir with the columns and rows; rows give values in column order.
inline bool makeTable(const QTemporaryDir& dir, const QString& table,
                      const std::vector<Column>& columns,
                      const std::vector<std::vector<std::string>>& rows) {
    std::vector<tally::dbase::FieldSpec> specs;
    for (const Column& c : columns) {
        specs.push_back(
            {c.name, tally::dbase::FieldType::Character, static_cast<std::uint8_t>(c.width), 0});
    }
    const std::string file = path(dir, table);
    if (!tally::dbase::Table::create(file, specs)) {
        return false;
    }
    auto t = tally::dbase::Table::open(file);
    if (!t) {
        return false;
    }
    return rows.empty() || (*t)->appendMany(rows, tally::dbase::TextFormat::iso()).ok();
}

// Rows "R01".."Rnn" with phone "P01".. and city "C01"..
inline std::vector<std::vector<std::string>> numberedRows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i) {
        const std::string k = (i < 10 ? "0" : "") + std::to_string(i);
        rows.push_back({"R" + k, "P" + k, "C" + k});
    }
    return rows;
}

// A second user of the same file.
inline std::unique_ptr<tally::dbase::Table> otherUser(const QTemporaryDir& dir,
                                                      const QString& table) {
    auto t = tally::dbase::Table::open(path(dir, table));
    return t ? std::move(t.value()) : nullptr;
}

// The stored text of one field of record `recno` as another user reads it.
inline QString stored(const QTemporaryDir& dir, const QString& table, std::uint32_t recno,
                      const char* field) {
    auto t = otherUser(dir, table);
    if (!t) {
        return QStringLiteral("<no table>");
    }
    auto raw = t->read(recno);
    if (!raw) {
        return QStringLiteral("<no record>");
    }
    auto text = t->text(raw->view(), t->fieldIndex(field), tally::dbase::TextFormat::iso());
    return text ? QString::fromStdString(*text) : QStringLiteral("<unreadable>");
}

}  // namespace fixture
