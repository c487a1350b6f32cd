// Small table files for the engine's tests: created through the engine, then edited byte by
// byte where a test needs a file that some other program (or a fault) wrote.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>
#include <string>
#include <vector>

#include "data/dbase/table.h"
#include "support/files.h"
#include "support/liverecords.h"

namespace fixtures {

using tally::dbase::FieldSpec;
using tally::dbase::FieldType;
using tally::dbase::Table;
using tally::dbase::TextFormat;

using tally::testsupport::liveRecords;
using tally::testsupport::readAll;
using tally::testsupport::writeAll;

inline std::string str(const QString& s) {
    return s.toStdString();
}

// Creates `path` with `fields` and appends `rows` (ISO format). Fails the test on error.
inline bool makeTable(const QString& path, const std::vector<FieldSpec>& fields,
                      const std::vector<std::vector<std::string>>& rows = {}) {
    if (auto st = Table::create(str(path), fields); !st) {
        qWarning("create: %s", st.message().c_str());
        return false;
    }
    if (rows.empty())
        return true;
    auto t = Table::open(str(path));
    if (!t) {
        qWarning("open: %s", t.status().message().c_str());
        return false;
    }
    auto r = (*t)->appendMany(rows, TextFormat::iso());
    if (!r)
        qWarning("append: %s", r.status().message().c_str());
    return r.ok();
}

inline void putU16(QByteArray& b, int at, int v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void putU32(QByteArray& b, int at, quint32 v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// A field of a table built byte by byte.
struct Desc {
    QByteArray name;  // stored bytes
    char type;
    int width;
    int decimals = 0;
};

// A .dbf: header, descriptors, `terminator` after them, the records (flag ' ' added), 0x1A.
// `headerLength` < 0: as the bytes come out; `recordLength` < 0: 1 + widths (Clipper's for C
// fields with decimals).
inline QByteArray dbf(const QList<Desc>& fields, const QList<QByteArray>& rows, int driver = 0x03,
                      const QByteArray& terminator = "\x0D", int headerLength = -1,
                      int recordLength = -1) {
    QByteArray d;
    int rl = 1;
    for (const auto& f : fields) {
        QByteArray one(32, '\0');
        one.replace(0, std::min<int>(11, int(f.name.size())), f.name.left(11));
        one[11] = f.type;
        one[16] = static_cast<char>(f.width & 0xFF);
        one[17] = static_cast<char>(f.decimals);
        d += one;
        rl += f.width + (f.type == 'C' ? 256 * f.decimals : 0);
    }
    QByteArray h(32, '\0');
    h[0] = 0x03;
    h[1] = 124;
    h[2] = 3;
    h[3] = 7;
    putU32(h, 4, quint32(rows.size()));
    putU16(h, 8, headerLength >= 0 ? headerLength : 32 + int(d.size() + terminator.size()));
    putU16(h, 10, recordLength >= 0 ? recordLength : rl);
    h[29] = static_cast<char>(driver);
    QByteArray out = h + d + terminator;
    for (const auto& r : rows)
        out += ' ' + r;
    return out + '\x1A';
}

inline QByteArray pad(const QByteArray& b, int width) {
    return b.leftJustified(width, ' ', true);
}

// All the text of one record, ISO format, fields joined by '|'.
inline std::string rowText(const Table& t, std::uint32_t recno) {
    auto r = t.read(recno);
    if (!r)
        return "<" + r.status().message() + ">";
    std::string out;
    for (std::size_t k = 0; k < t.fields().size(); ++k) {
        if (k)
            out += "|";
        auto v = t.text(r->view(), static_cast<int>(k), TextFormat::iso());
        out += v ? *v : "<" + v.status().message() + ">";
    }
    return out;
}

}  // namespace fixtures
