/*
 * Shows the live records of a table file as rows of a Qt table model, optionally filtered and
 * sorted, while holding only record numbers and a small cache of raw records. readSet() collects
 * the record numbers in file order, sortSet() reorders them, and text() decodes a cell when a view
 * asks for it. Sorting packs the start of each row's key into a small fixed entry and goes back to
 * the file only for rows that still tie. New rows are worked out in local variables first and
 * swapped in between beginResetModel() and endResetModel(), so a failed refresh or sort leaves the
 * shown rows alone.
 */
#include "data/listmodel.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <utility>

#include "data/amount.h"
#include "data/collation.h"
#include "data/datetext.h"

namespace tally::data {

namespace {

using dbase::FieldType;
using dbase::RawRecord;
using dbase::Table;

// A row's sort key while the sort runs: kKeyBytes bytes at a time. At the first level the
// first byte is the entry's class and the rest its value or the start of its collation key;
// every further level is the next bytes of the collation key.
constexpr std::size_t kKeyBytes = 12;
// One byte goes to the class, which leaves 11 for the value or the collation key.
constexpr std::size_t kFirstPayload = kKeyBytes - 1;
// Entries read to tell whether a column holds numbers, dates or text.
constexpr std::size_t kSampleRows = 2048;
// Ties among at most this many rows in all are settled with whole collation keys, held for
// those rows only; more read the next bytes of their keys, all of them in one pass over the
// file, level after level.
constexpr std::size_t kWholeKeyRows = 4096;
// Records read for the cells a view shows.
constexpr std::size_t kCacheSlots = 128;

// Classes of entries, in ascending order.
constexpr unsigned char kBlank = 0;
constexpr unsigned char kValue = 1;  // a number or date; in a text column, any text
constexpr unsigned char kOther = 2;  // no number (date) in a column of numbers (dates)

// The 12 key bytes held as two integers, with the record number filling the entry up to 16 bytes
// without padding. Comparing hi and then lo gives the same order as comparing the key byte by
// byte.
struct Entry {
    std::uint64_t hi = 0;
    std::uint32_t lo = 0;
    std::uint32_t recno = 0;
};
static_assert(sizeof(Entry) == 16);

// The first byte of the key lands in the highest bits, so the integers compare in the order of the
// bytes.
void pack(const unsigned char* key, Entry& e) {
    std::uint64_t hi = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        hi = hi << 8 | key[i];
    }
    std::uint32_t lo = 0;
    for (std::size_t i = 8; i < kKeyBytes; ++i) {
        lo = lo << 8 | key[i];
    }
    e.hi = hi;
    e.lo = lo;
}

// The reverse of pack(): byte 0 comes from hi shifted by 56, byte 8 from lo shifted by 24.
// needsMore() uses it to look for a zero among the bytes.
void unpack(const Entry& e, unsigned char* key) {
    for (std::size_t i = 0; i < 8; ++i) {
        key[i] = static_cast<unsigned char>(e.hi >> (56 - 8 * i));
    }
    for (std::size_t i = 8; i < kKeyBytes; ++i) {
        key[i] = static_cast<unsigned char>(e.lo >> (24 - 8 * (i - 8)));
    }
}

// The highest byte goes first, so that a comparison byte by byte follows the order of the numbers.
void putBigEndian(std::uint64_t v, unsigned char* out) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

// A double's bits in an order that compares as the values do.
std::uint64_t orderedBits(double d) {
    // Without this, -0 and 0 would have different bits and would not tie.
    d += 0.0;  // -0 is 0
    const auto bits = std::bit_cast<std::uint64_t>(d);
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    // A negative number has all its bits flipped, so that a larger magnitude sorts lower; any
    // other gets the sign bit set, which puts it above the negatives. So -2.0 becomes
    // 3FFFFFFFFFFFFFFF, -1.0 becomes 400FFFFFFFFFFFFF and 1.0 becomes BFF0000000000000, in
    // ascending order.
    return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

// An empty text is blank too, since all_of holds for an empty range.
bool isBlank(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

bool sameKey(const Entry& a, const Entry& b) {
    return a.hi == b.hi && a.lo == b.lo;
}

}  // namespace

// The model's whole state. rows holds record numbers and not row data, so whatever changes the
// table must also clear the cache, or cells would show the old bytes.
struct ListModel::Impl {
    std::unique_ptr<Table> table;
    QString path;
    QList<Column> columns;
    std::vector<int> fieldOf;  // per column; -1 where the table lacks the field
    dbase::TextFormat fmt;
    std::unique_ptr<CollationKeys> collation;
    numbers::NumberSyntax syntax;
    std::unique_ptr<DateReader> dates;

    FindQuery query;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    Kind sortKind = Kind::Text;

    std::vector<std::uint32_t> rows;  // the record numbers shown, in their order
    int live = 0;

    // Each record has just one slot it can be in, its number modulo 128, so records 5 and 133 push
    // each other out. The number 0 marks an empty slot, as records count from 1.
    mutable std::array<std::pair<std::uint32_t, RawRecord>, kCacheSlots> cache{};
    mutable std::string scratch;

    void clearCache() const {
        for (auto& slot : cache) {
            slot.first = 0;
        }
    }
    const RawRecord* cached(std::uint32_t recno) const {
        auto& slot = cache[recno % kCacheSlots];
        if (slot.first != recno) {
            // The slot is marked empty before the read, so that a read that fails partway cannot
            // leave the old number on bytes that no longer belong to it.
            slot.first = 0;
            if (!table->readInto(recno, slot.second)) {
                return nullptr;
            }
            slot.first = recno;
        }
        return &slot.second;
    }
    // The text of a field of a record, UTF-8, into `out`.
    void fieldText(std::string_view record, int field, std::string& out) const {
        out.clear();
        // A field the table lacks, or one that cannot be turned into text, gives an empty text and
        // so sorts and shows as blank.
        if (field >= 0 && !table->appendText(out, record, field, fmt)) {
            out.clear();
        }
    }

    Status readSet(std::vector<std::uint32_t>& out, int& liveOut) const;
    Status sortSet(std::vector<std::uint32_t>& set, int field, bool descending, Kind& kind) const;
    Kind kindOf(int field, const std::vector<std::uint32_t>& set) const;
    Status forEachRecord(const std::vector<std::uint32_t>& recnos,
                         const std::function<void(std::size_t, std::string_view)>& fn) const;
    void keyAt(std::string_view text, Kind kind, int level, unsigned char* out) const;
    bool needsMore(const Entry& e, Kind kind, int level) const;
};

// The live records (those the query matches, with a query) in file order.
Status ListModel::Impl::readSet(std::vector<std::uint32_t>& out, int& liveOut) const {
    out.clear();
    const std::uint32_t total = table->recordCount();
    std::vector<std::uint32_t> deleted;
    if (Status s = table->deletedRecords(deleted, 1); !s) {
        return s;
    }
    // Counted before the query is applied, so liveCount() stays the number of live records while a
    // filter is on.
    liveOut = static_cast<int>(total - deleted.size());
    if (query.text.isEmpty()) {
        out.reserve(static_cast<std::size_t>(liveOut));
        // Walks the deleted numbers alongside the record numbers, which needs them in ascending
        // order: one that came out of turn would stop the walk from skipping those after it.
        auto next = deleted.begin();
        for (std::uint32_t r = 1; r <= total; ++r) {
            if (next != deleted.end() && *next == r) {
                ++next;
                continue;
            }
            out.push_back(r);
        }
        return Status::OK();
    }
    const FindMatcher matcher(*table, query, fmt);
    // Every match is taken and refused, so that the one pass goes on to the end.
    Result<std::uint32_t> found = matcher.find(1, total, false, [&out](std::uint32_t recno) {
        out.push_back(recno);
        return false;
    });
    return found.status();
}

// The table's own field type decides where it can. A character field may hold anything, so a
// sample of its entries, spread evenly over the set, is read both as numbers and as dates.
ListModel::Kind ListModel::Impl::kindOf(int field, const std::vector<std::uint32_t>& set) const {
    switch (table->fields()[static_cast<std::size_t>(field)].type) {
        case FieldType::Numeric:
        case FieldType::Float:
            return Kind::Number;
        case FieldType::Date:
            return Kind::Date;
        case FieldType::Character:
            break;
        default:
            // Logicals, memos, and the types of formats the forms never open.
            return Kind::Text;
    }
    // The division rounds down, so the sample can be nearly twice kSampleRows: 10,000 rows give a
    // stride of 4 and 2,500 reads, while 4,095 rows are all read.
    const std::size_t stride = std::max<std::size_t>(1, set.size() / kSampleRows);
    std::size_t filled = 0;
    std::size_t asNumbers = 0;
    std::size_t asDates = 0;
    RawRecord raw;
    std::string text;
    for (std::size_t i = 0; i < set.size(); i += stride) {
        if (!table->readInto(set[i], raw)) {
            continue;
        }
        fieldText(raw.view(), field, text);
        if (isBlank(text)) {
            continue;
        }
        ++filled;
        asNumbers += Amount::read(std::string_view(text), syntax).has_value() ? 1 : 0;
        asDates += dates->read(std::string_view(text)).has_value() ? 1 : 0;
    }
    // More than half of the entries that are not blank must agree, and dates win a draw with
    // numbers. Of 10 such entries, 6 dates and 5 numbers make a date column, but 5 dates and 5
    // numbers make text. A column of blanks alone is text as well, since 0 is not more than 0.
    if (asDates * 2 > filled && asDates >= asNumbers) {
        return Kind::Date;
    }
    if (asNumbers * 2 > filled) {
        return Kind::Number;
    }
    return Kind::Text;
}

// Calls fn(k, record) for each record number recnos[k] (ascending): in large blocks where the
// records lie close together, one by one where they are few and far between.
Status ListModel::Impl::forEachRecord(
    const std::vector<std::uint32_t>& recnos,
    const std::function<void(std::size_t, std::string_view)>& fn) const {
    if (recnos.empty()) {
        return Status::OK();
    }
    const std::uint32_t first = recnos.front();
    const std::uint32_t last = recnos.back();
    // The records are read singly when they lie more than about 16 apart on average. With 100
    // records, a span of 1999 gives 124 and single reads; a span of 1599 gives 99 and a scan. The
    // subtraction relies on the ascending order, as it is unsigned.
    if ((last - first) / 16 > recnos.size()) {
        RawRecord raw;
        for (std::size_t k = 0; k < recnos.size(); ++k) {
            if (Status s = table->readInto(recnos[k], raw); !s) {
                return s;
            }
            fn(k, raw.view());
        }
        return Status::OK();
    }
    const std::size_t length = table->recordLength();
    std::size_t k = 0;
    return table->scanBlocks(first, last, false,
                             [&](std::uint32_t recno, std::uint32_t count, std::string_view block) {
                                 // k lives outside the callback and carries on from block to
                                 // block. As the numbers ascend, those before k have been dealt
                                 // with, and recnos[k] is never below the block's first record.
                                 while (k < recnos.size() && recnos[k] < recno + count) {
                                     fn(k, block.substr((recnos[k] - recno) * length, length));
                                     ++k;
                                 }
                                 // Ends the scan once the last record asked for has been handed
                                 // over.
                                 return k < recnos.size();
                             });
}

void ListModel::Impl::keyAt(std::string_view text, Kind kind, int level, unsigned char* out) const {
    // The zeros left after a short key sort it before any longer key it begins, and they tell
    // needsMore() that the key has ended.
    std::memset(out, 0, kKeyBytes);
    if (level > 0) {
        // Level 0 holds the key's first 11 bytes, so level 1 starts at byte 11, level 2 at 23,
        // level 3 at 35.
        const std::size_t offset = kFirstPayload + kKeyBytes * static_cast<std::size_t>(level - 1);
        (void)collation->part(text, offset, out, kKeyBytes);
        return;
    }
    if (isBlank(text)) {
        out[0] = kBlank;
        return;
    }
    out[0] = kValue;
    if (kind == Kind::Number) {
        if (const std::optional<Amount> a = Amount::read(text, syntax)) {
            // The value takes 8 of the 11 bytes and the rest stay zero, so equal amounts have
            // equal keys however they were typed.
            putBigEndian(orderedBits(a->toDouble()), out + 1);
            return;
        }
        // Goes on to the collation key at the end, so entries that are no numbers are sorted as
        // text among themselves, after the numbers when ascending.
        out[0] = kOther;
    } else if (kind == Kind::Date) {
        if (const std::optional<QDate> d = dates->read(text)) {
            // Flipping the sign bit puts negative day numbers below the others once they are
            // compared as unsigned: day -1 becomes 7FFFFFFFFFFFFFFF and day 0 becomes
            // 8000000000000000.
            putBigEndian(static_cast<std::uint64_t>(d->toJulianDay()) ^ (std::uint64_t{1} << 63),
                         out + 1);
            return;
        }
        out[0] = kOther;
    }
    (void)collation->part(text, 0, out + 1, kFirstPayload);
}

// Whether rows that tie on this level's bytes may still differ: their collation key goes on
// past them (no zero among them).
bool ListModel::Impl::needsMore(const Entry& e, Kind kind, int level) const {
    std::array<unsigned char, kKeyBytes> key{};
    unpack(e, key.data());
    if (level == 0) {
        // Blanks are all alike, and a number or date is complete in its first key, so ties among
        // them are final. Their zero bytes have no bearing on a collation key.
        if (key[0] == kBlank || (key[0] == kValue && kind != Kind::Text)) {
            return false;
        }
        // Looks past the class byte, which is not part of the collation key.
        return std::memchr(key.data() + 1, 0, kFirstPayload) == nullptr;
    }
    return std::memchr(key.data(), 0, kKeyBytes) == nullptr;
}

// Sorts the set (in file order) by a field. Rows whose keys tie at one level are sorted by the
// next bytes of their keys until they differ or their keys end; rows that stay equal keep
// file order.
Status ListModel::Impl::sortSet(std::vector<std::uint32_t>& set, int field, bool descending,
                                Kind& kind) const {
    // Settled before any key is built, since the callback below hands it to keyAt() for each row.
    kind = kindOf(field, set);
    std::vector<Entry> entries(set.size());
    std::string text;
    std::array<unsigned char, kKeyBytes> key{};
    if (Status s = forEachRecord(set,
                                 [&](std::size_t k, std::string_view record) {
                                     fieldText(record, field, text);
                                     keyAt(text, kind, 0, key.data());
                                     pack(key.data(), entries[k]);
                                     entries[k].recno = set[k];
                                 });
        !s) {
        return s;
    }
    const auto less = [descending](const Entry& a, const Entry& b) {
        if (!sameKey(a, b)) {
            const bool below = a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
            // Negating is sound only because the keys are known to differ here; with equal keys
            // both orders would claim to be less, which std::sort does not allow. Descending turns
            // the classes round as well, so blanks come last.
            return descending ? !below : below;
        }
        // Ascending record numbers in both directions, so equal rows keep file order in a
        // descending sort too.
        return a.recno < b.recno;
    };
    std::sort(entries.begin(), entries.end(), less);

    // Runs of rows whose keys tie so far and go on past the bytes compared.
    struct Run {
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Run> runs;
    // Collects the stretches of two or more neighbours with the same key that needsMore() says may
    // still differ. It needs entries sorted over the range, as only neighbours are compared.
    auto findRuns = [&](std::size_t begin, std::size_t end, int level, std::vector<Run>& out) {
        for (std::size_t i = begin; i < end;) {
            std::size_t j = i + 1;
            while (j < end && sameKey(entries[i], entries[j])) {
                ++j;
            }
            if (j - i > 1 && needsMore(entries[i], kind, level)) {
                out.push_back({i, j});
            }
            i = j;
        }
    };
    findRuns(0, entries.size(), 0, runs);
    // level is the one already compared; each round settles the runs it left tied, and the loop
    // ends when no run has more key to read.
    for (int level = 0; !runs.empty(); ++level) {
        // The rows of every run, read in record order in one pass.
        std::vector<std::uint32_t> members;  // entry indices, run after run
        for (const Run& run : runs) {
            for (std::size_t i = run.begin; i < run.end; ++i) {
                members.push_back(static_cast<std::uint32_t>(i));
            }
        }
        // The runs are in key order but the file is read in record order, so this maps each place
        // in the reading order to its place in members. For members with records 9, 4, 7 it is 1,
        // 2, 0, and recnos becomes 4, 7, 9.
        std::vector<std::uint32_t> byRecno(members.size());
        std::iota(byRecno.begin(), byRecno.end(), 0U);
        std::sort(byRecno.begin(), byRecno.end(), [&](std::uint32_t a, std::uint32_t b) {
            return entries[members[a]].recno < entries[members[b]].recno;
        });
        std::vector<std::uint32_t> recnos(members.size());
        for (std::size_t j = 0; j < members.size(); ++j) {
            recnos[j] = entries[members[byRecno[j]]].recno;
        }
        if (members.size() <= kWholeKeyRows) {
            // Few enough: their whole keys, and each run sorted by them.
            std::vector<std::string> whole(members.size());
            if (Status s = forEachRecord(recnos,
                                         [&](std::size_t j, std::string_view record) {
                                             fieldText(record, field, text);
                                             // j counts in reading order; byRecno[j] puts the key
                                             // back in its member's place, where the loop over the
                                             // runs expects it.
                                             whole[byRecno[j]] = collation->key(text);
                                         });
                !s) {
                return s;
            }
            // Runs on across the runs without starting over, because whole holds their keys one
            // run after another, just as members was filled.
            std::size_t offset = 0;
            for (const Run& run : runs) {
                std::vector<std::pair<std::string, std::uint32_t>> keyed;
                for (std::size_t i = run.begin; i < run.end; ++i, ++offset) {
                    keyed.emplace_back(std::move(whole[offset]), entries[i].recno);
                }
                std::sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
                    if (a.first != b.first) {
                        return descending ? b.first < a.first : a.first < b.first;
                    }
                    return a.second < b.second;
                });
                for (std::size_t t = 0; t < keyed.size(); ++t) {
                    // Only the record number moves. The packed key stays behind and no longer fits
                    // its row, which does no harm because the loop ends here and nothing but the
                    // record numbers is read afterwards.
                    entries[run.begin + t].recno = keyed[t].second;
                }
            }
            break;
        }
        if (Status s = forEachRecord(recnos,
                                     [&](std::size_t j, std::string_view record) {
                                         fieldText(record, field, text);
                                         keyAt(text, kind, level + 1, key.data());
                                         // Overwrites the bytes of the level before. They are no
                                         // longer needed, as they were equal throughout the run
                                         // and the sort below stays within it.
                                         pack(key.data(), entries[members[byRecno[j]]]);
                                     });
            !s) {
            return s;
        }
        std::vector<Run> next;
        for (const Run& run : runs) {
            const auto begin = entries.begin() + static_cast<std::ptrdiff_t>(run.begin);
            const auto end = entries.begin() + static_cast<std::ptrdiff_t>(run.end);
            std::sort(begin, end, less);
            findRuns(run.begin, run.end, level + 1, next);
        }
        // Runs that were told apart or whose keys ended are not carried over, so each further pass
        // covers no more rows than the one before.
        runs = std::move(next);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        set[i] = entries[i].recno;
    }
    return Status::OK();
}

ListModel::ListModel(QObject* parent) : QAbstractTableModel(parent), d_(std::make_unique<Impl>()) {}

ListModel::~ListModel() = default;

Status ListModel::open(const QString& path, QList<Column> columns, const dbase::TextFormat& format,
                       const QLocale& locale) {
    // Opened before anything is changed, so a file that cannot be opened leaves the model with its
    // former table and rows.
    auto opened = Table::open(path.toStdString(), dbase::OpenMode::ReadOnly);
    if (!opened) {
        return opened.status();
    }
    beginResetModel();
    Impl& d = *d_;
    d.table = std::move(opened.value());
    d.path = path;
    d.columns = std::move(columns);
    d.fieldOf.clear();
    for (const Column& c : d.columns) {
        // A column whose field the table lacks gets -1; it stays in the view with empty cells and
        // cannot be sorted by.
        d.fieldOf.push_back(d.table->fieldIndex(c.field.toStdString()));
    }
    d.fmt = format;
    d.collation = std::make_unique<CollationKeys>(locale);
    d.syntax = amountSyntax(locale);
    d.dates = std::make_unique<DateReader>(format, locale);
    d.query = FindQuery{};
    d.query.locale = locale;
    d.sortColumn = -1;
    d.sortOrder = Qt::AscendingOrder;
    // The slots are known by record number alone, and the same numbers now mean records of another
    // file.
    d.clearCache();
    Status s = d.readSet(d.rows, d.live);
    // When the table opens but its records cannot be read, the model keeps the new table and shows
    // no rows.
    if (!s) {
        d.rows.clear();
        d.live = 0;
    }
    endResetModel();
    return s;
}

bool ListModel::isOpen() const {
    return d_->table != nullptr;
}

QString ListModel::filePath() const {
    return d_->path;
}

const QList<ListModel::Column>& ListModel::columns() const {
    return d_->columns;
}

const dbase::Table* ListModel::table() const {
    return d_->table.get();
}

const dbase::TextFormat& ListModel::textFormat() const {
    return d_->fmt;
}

// Rereads the file and rebuilds the rows with the present query and sort. An error on the way
// returns before the reset, so views keep the rows they had.
Status ListModel::refresh() {
    Impl& d = *d_;
    if (!d.table) {
        return Status::noRecord("no table is open");
    }
    if (Status s = d.table->refresh(); !s) {
        return s;
    }
    std::vector<std::uint32_t> set;
    int live = 0;
    if (Status s = d.readSet(set, live); !s) {
        return s;
    }
    // Passed on unchanged when no sort is on; sortSet() works it out afresh otherwise, as the
    // column's contents may have changed.
    Kind kind = d.sortKind;
    if (d.sortColumn >= 0 && d.fieldOf[static_cast<std::size_t>(d.sortColumn)] >= 0) {
        if (Status s = d.sortSet(set, d.fieldOf[static_cast<std::size_t>(d.sortColumn)],
                                 d.sortOrder == Qt::DescendingOrder, kind);
            !s) {
            return s;
        }
    }
    beginResetModel();
    // Records may have changed under the same numbers, so no cached one may outlive the reset.
    d.clearCache();
    d.rows = std::move(set);
    d.live = live;
    d.sortKind = kind;
    endResetModel();
    return Status::OK();
}

Status ListModel::setFilter(const FindQuery& query) {
    const FindQuery before = d_->query;
    // Set before the refresh because readSet() takes the query from here. On failure the old one
    // is put back, so that it still describes the rows shown.
    d_->query = query;
    Status s = refresh();
    if (!s) {
        d_->query = before;
    }
    return s;
}

const FindQuery& ListModel::filter() const {
    return d_->query;
}

bool ListModel::isFiltered() const {
    return !d_->query.text.isEmpty();
}

Status ListModel::sortBy(int column, Qt::SortOrder order) {
    Impl& d = *d_;
    if (!d.table) {
        return Status::noRecord("no table is open");
    }
    std::vector<std::uint32_t> set = d.rows;
    // Back to file order first: forEachRecord() needs ascending numbers. It is also the order left
    // when there is no field to sort by.
    std::sort(set.begin(), set.end());
    Kind kind = Kind::Text;
    // A column out of range, such as -1, or one without a field gives -1, which takes the sort
    // away and shows file order.
    const int field =
        column >= 0 && column < d.columns.size() ? d.fieldOf[static_cast<std::size_t>(column)] : -1;
    if (field >= 0) {
        if (Status s = d.sortSet(set, field, order == Qt::DescendingOrder, kind); !s) {
            return s;
        }
    }
    // The cache is kept, as the records are the same and are found by number, not by row.
    beginResetModel();
    d.rows = std::move(set);
    d.sortColumn = field >= 0 ? column : -1;
    d.sortOrder = order;
    d.sortKind = kind;
    endResetModel();
    return Status::OK();
}

int ListModel::sortColumn() const {
    return d_->sortColumn;
}

Qt::SortOrder ListModel::sortOrder() const {
    return d_->sortOrder;
}

ListModel::Kind ListModel::sortKind() const {
    return d_->sortKind;
}

int ListModel::liveCount() const {
    return d_->live;
}

// 0 stands for no such row, which no record can be mistaken for, as they count from 1.
std::uint32_t ListModel::recordAt(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < d_->rows.size()
               ? d_->rows[static_cast<std::size_t>(row)]
               : 0;
}

// Searches from the front, since a sorted set has its record numbers in no useful order.
int ListModel::rowOf(std::uint32_t recno) const {
    const auto it = std::find(d_->rows.begin(), d_->rows.end(), recno);
    return it == d_->rows.end() ? -1 : static_cast<int>(it - d_->rows.begin());
}

QString ListModel::text(int row, int column) const {
    const std::uint32_t recno = recordAt(row);
    if (recno == 0 || column < 0 || column >= d_->columns.size()) {
        return {};
    }
    // Cells of one row share a record, so drawing a row normally reads the file once and not once
    // per column. The pointer holds only until another record takes the slot, so it is used at
    // once.
    const RawRecord* raw = d_->cached(recno);
    if (raw == nullptr) {
        return {};
    }
    d_->fieldText(raw->view(), d_->fieldOf[static_cast<std::size_t>(column)], d_->scratch);
    return QString::fromStdString(d_->scratch);
}

// Makes views fetch the shown cells again without running the filter or the sort anew, so a
// changed record keeps its row until refresh(). An empty model sends no signal, as it has no
// corner cells to name.
void ListModel::rereadCells() {
    d_->clearCache();
    if (rowCount() > 0 && columnCount() > 0) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

int ListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows; Qt asks for those of a valid parent too and must get 0.
    return parent.isValid() ? 0 : static_cast<int>(d_->rows.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(d_->columns.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    // data() can be asked with an index left from before a reset; checkIndex() turns away one that
    // is now out of range.
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return text(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return static_cast<int>(d_->columns[index.column()].alignment | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= d_->columns.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return d_->columns[section].field;
    }
    if (role == Qt::TextAlignmentRole) {
        return static_cast<int>(d_->columns[section].alignment | Qt::AlignVCenter);
    }
    return {};
}

// Qt calls this when a header is clicked and takes no result, so an error is dropped here and the
// former order stays. Call sortBy() where the error matters.
void ListModel::sort(int column, Qt::SortOrder order) {
    (void)sortBy(column, order);
}

}  // namespace tally::data
