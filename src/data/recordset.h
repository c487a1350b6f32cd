// RecordSet: the live (not deleted) records of one open table, in file order, with one
// current record and its pending edits.
//
// Positions are 0-based over live records. The current record is a stored record, a new
// record begun by addNew() and not yet stored, or none (empty table, or moved past the end).
// Values are text, converted by the engine's one pair of conversions per field type.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "core/status.h"
#include "data/dbase/table.h"

class QLocale;

namespace tally::data {

// A record's identity that survives other records being added or deleted: its record
// number in the table file. Invalid when negative.
struct Bookmark {
    std::int64_t recno = -1;
    bool isValid() const { return recno >= 0; }
    bool operator==(const Bookmark&) const = default;
};

// How the user writes numbers and dates, from the locale: its decimal and grouping
// separators (none under QLocale::RejectGroupSeparator) and its short date's order and
// separator, always with a four-digit year. A short date that spells out the month, or has no
// separator (the C locale), gives YYYY-MM-DD.
dbase::TextFormat userTextFormat(const QLocale& locale);

class RecordSet {
public:
    // Opens the table file `table` + ".dbf" in `folder` (exact name first, then any case).
    // Values are converted in the user's format: userTextFormat() of the default locale
    // (QLocale(), the desktop's unless the program set another), as the calculators read.
    // The table's files are read and written through `env` (the system's; tests give another).
    static Result<std::unique_ptr<RecordSet>> open(const QString& folder, const QString& table,
                                                   dbase::Env& env = dbase::Env::posix());
    // The open table's file operations go through `env` from now on (Table::setEnv()): for
    // tests that make the writes of a form's table fail.
    void setEnv(dbase::Env& env);
    virtual ~RecordSet();

    QString tableName() const;
    QString filePath() const;
    QStringList fieldNames() const;
    // How values are shown and entries read.
    const dbase::TextFormat& textFormat() const;
    int fieldIndex(const QString& name) const;  // -1 when the table has no such field

    int count() const;        // live records
    bool hasCurrent() const;  // a stored record or a new record is current
    bool isNew() const;       // the current record was begun by addNew() and is not stored
    bool isEof() const;       // moved past the last record (or empty)

    // 0-based position of the current record; fails on a new record or with none current.
    Result<int> absolutePosition() const;

    // The current record's value of a field, pending edit included ("" on a new record).
    QString value(int field) const;
    // A stored value of the live record at `position`, for the grid (no pending edits).
    Result<QString> valueAt(int position, int field) const;

    void setPending(int field, const QString& text);
    bool isDirty() const;  // a pending edit differs from the stored value
    void discardPending();

    // A new record, empty; or, when the current record was deleted by another user while it
    // was current here (see currentWasDeleted()), holding what that record shows, stored
    // values and pending edits alike, so that entries it refused can be stored as a new one.
    Status addNew();
    // The current record was found deleted by another user when a change to it was refused
    // (DeletedByOther). Its edits stay pending; a change is refused every time.
    bool currentWasDeleted() const;
    // The current stored record; no move: no record is current until the next move, which
    // goes on from the deleted record's place. A new record is dropped instead.
    Status deleteCurrent();
    // Moves drop pending edits (the data control stores them first) and pick up records that
    // other users appended. A record another user deleted is passed over and leaves the
    // index when a move reaches it (other deletions show on refresh). A new record stands
    // after the last record.
    Status moveFirst();
    Status moveLast();
    Status moveNext();  // past the last record: isEof(), nothing current
    Status movePrevious();
    Status moveTo(int position);

    // The save-record operation: pending values into the current record, new or old.
    // Refused with a message naming the field and why; values stay pending on failure. A
    // change to a record another user deleted is refused every time (Conflict).
    Status update();

    Bookmark bookmark() const;
    Status setBookmark(Bookmark bookmark);
    Bookmark lastModified() const;

    // Re-read the table from the file (other users' records appear); first record current.
    Status refresh();

    // For searches at the engine's level (data/find.h): the open table and the record number
    // of each live record the record set knows of (textFormat() above: how values show).
    const dbase::Table& table() const;
    Bookmark bookmarkAt(int position) const;  // invalid outside 0..count()-1
    int positionOf(Bookmark bookmark) const;  // -1 unless a live record of the record set

private:
    RecordSet();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tally::data
