// A long table as a word processor writes it, for the tests of tables held in parts.
#pragma once

#include <QByteArray>

namespace rtftest {

// rows rows of two cells, "r<i>" and "x", 1000 and 2000 twips wide, then a paragraph "end".
// The rows from mergeFrom to mergeTo (not included) merge their first cells downwards, row
// nestAt holds a nested table of one cell "in<i>" in its second cell, and border > 0 gives
// every cell borders that many twips wide.
struct LongTable {
    int rows = 0;
    int mergeFrom = -1;
    int mergeTo = -1;
    int nestAt = -1;
    int border = 0;
};

inline QByteArray longTableRtf(const LongTable& t) {
    QByteArray out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    QByteArray borders;
    if (t.border > 0) {
        for (const char* side : {"t", "l", "b", "r"}) {
            borders +=
                QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw" + QByteArray::number(t.border);
        }
    }
    for (int r = 0; r < t.rows; ++r) {
        out += "\\trowd\\trgaph108";
        if (r >= t.mergeFrom && r < t.mergeTo) {
            out += r == t.mergeFrom ? "\\clvmgf" : "\\clvmrg";
        }
        out += borders + "\\cellx1000" + borders + "\\cellx2000\\pard\\intbl r" +
               QByteArray::number(r) + "\\cell ";
        if (r == t.nestAt) {
            out += "\\pard\\intbl\\itap2 in" + QByteArray::number(r) +
                   "\\nestcell{\\*\\nesttableprops\\trowd\\cellx1500\\nestrow}{\\nonesttables\\par}"
                   "\\pard\\intbl ";
        }
        out += "x\\cell\\row\r\n";
    }
    return out + "\\pard end\\par}";
}

}  // namespace rtftest
