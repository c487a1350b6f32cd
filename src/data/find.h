// Find: the records whose text, as the form shows it, matches what the user looks for.
//
// A field matches when its shown text (the record set's: the code page decoded, numbers and
// dates in the user's format) contains the text looked for, or equals it with wholeField.
// Without matchCase both are case-folded first, one character at a time: Unicode's simple
// case folding (QChar::toCaseFolded), and under a Turkish or Azerbaijani locale Unicode's
// Turkic rule on top (I folds to the dotless ı, İ to i). No character folds into several, so
// "ß" does not match "ss".
//
// The search runs at the engine's level: it reads the table file in large blocks and keeps
// nothing per record. From the text looked for it derives a short run of byte sets, the
// anchor, that the stored bytes of every matching field must hold; a vectorised scan finds
// one or two of the anchor's rarest bytes (or memmem a run of it) in each block, and only a
// field where the whole anchor stands is decoded and compared. The anchor is built only
// where a field's bytes give its text one character at a time: character fields in
// single-byte code pages and UTF-8, the ASCII characters of multi-byte pages, numbers (whose
// shown decimal separator may be a stored '.'). A search that includes a field shown in any
// other way (dates, logicals, memos, a code page known only by name) decodes every record
// instead, so it is slower but never misses a record.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/status.h"
#include "data/recordset.h"

namespace tally::dbase {
class Table;
struct TextFormat;
}  // namespace tally::dbase

namespace tally::data {

// What the user looks for.
struct FindQuery {
    QString text;        // as typed; an empty text finds nothing
    QStringList fields;  // the fields to look in; names the table lacks are left out
    bool matchCase = false;
    bool wholeField = false;
    QLocale locale;  // whose case folding (Turkic or not)
};

enum class FindDirection { Next, Previous };

bool isTurkicLocale(const QLocale& locale);
// The case folding of one character as Find compares it.
char32_t foldForFind(char32_t c, bool turkic);

// A query compiled for one table: the folded text, the fields, the anchor. Holds no table
// data; not for use by several threads at once.
class FindMatcher {
public:
    FindMatcher(const dbase::Table& table, const FindQuery& query, const dbase::TextFormat& fmt);
    ~FindMatcher();
    FindMatcher(FindMatcher&&) noexcept;
    FindMatcher& operator=(FindMatcher&&) noexcept;

    // The first record of first..last (the last one, backward) that is not deleted, matches
    // and that `accept` takes (the record set's own records); 0 when there is none.
    Result<std::uint32_t> find(std::uint32_t first, std::uint32_t last, bool backward,
                               const std::function<bool(std::uint32_t recno)>& accept) const;

    // How the search goes about it, for tests and the benchmark: "none" when no field can
    // match at all, "decode" when every record is decoded, else "anchor N" with the anchor's
    // length in bytes.
    std::string strategy() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

struct FindResult {
    Bookmark bookmark;  // invalid when nothing was found
    int position = -1;
    bool wrapped = false;  // found only after passing the last (first) record
    bool found() const { return bookmark.isValid(); }
};

// Looks through the stored live records of `rs`: from the one after the current record to the
// last, then on from the first round to the current record itself (Previous: backward from
// the one before it, round past the first). With no stored record current (none, or a new
// record) it looks through all, from the first (last). Pending edits and a new record are not
// looked at: the data control writes them first (DataControl::userFind).
Result<FindResult> findRecord(const RecordSet& rs, const FindQuery& query, FindDirection direction);

}  // namespace tally::data
