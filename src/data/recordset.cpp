#include "data/recordset.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "data/dbase/backup.h"
#include "data/dbase/table.h"

namespace tally::data {

using dbase::RawRecord;
using dbase::Table;
using dbase::TextFormat;

TextFormat userTextFormat(const QLocale& locale) {
    TextFormat fmt = TextFormat::iso();
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 0x80) {
        fmt.decimalPoint = static_cast<char>(point[0].unicode());
    }
    if (!locale.numberOptions().testFlag(QLocale::RejectGroupSeparator) &&
        locale.groupSeparator() != QString(QLatin1Char(fmt.decimalPoint))) {
        fmt.groupSeparator = locale.groupSeparator().toStdString();
    }
    // The short date's order and separator; always entered and shown with a four-digit year.
    // A format that names the month in words, or has no separator, is shown as YYYY-MM-DD.
    const QString f = locale.dateFormat(QLocale::ShortFormat);
    if (f.contains(QStringLiteral("MMM"))) {
        return fmt;
    }
    QString order;
    char separator = 0;
    for (const QChar c : f) {
        if (c == u'd' || c == u'M' || c == u'y') {
            if (!order.contains(c)) {
                order += c;
            }
        } else if (separator == 0 && c.unicode() < 0x80 && c != u' ' && c != u'\'') {
            separator = static_cast<char>(c.unicode());
        }
    }
    if (separator == 0) {
        return fmt;
    }
    if (order == QStringLiteral("Mdy")) {
        fmt.dateOrder = TextFormat::DateOrder::MDY;
    } else if (order == QStringLiteral("dMy")) {
        fmt.dateOrder = TextFormat::DateOrder::DMY;
    } else if (order == QStringLiteral("yMd")) {
        fmt.dateOrder = TextFormat::DateOrder::YMD;
    } else {
        return fmt;
    }
    fmt.dateSeparator = separator;
    fmt.padDayMonth = f.contains(QStringLiteral("dd")) || f.contains(QStringLiteral("MM"));
    return fmt;
}

struct RecordSet::Impl {
    // Where the record set stands. A new record stands after the last stored record; a
    // deleted record leaves a hole at its position until the next move.
    enum class State { Eof, Record, New, Hole };

    // Held while the table is open, so that a restore of the folder can tell it is in use.
    dbase::UseLock use;
    std::unique_ptr<Table> table;
    QString tableName;
    QString path;
    QString fileName;
    QStringList fieldNames;
    TextFormat fmt;

    // The record numbers of the deleted records among the first `scanned` of the file, in
    // order: four bytes per deleted record, nothing for a live one. The live record at a
    // position is found by a binary search over them (recnoAt), and the other way round.
    std::vector<std::uint32_t> deleted;
    std::uint32_t scanned = 0;  // records of the file already looked at for `deleted`

    State state = State::Eof;
    int pos = 0;         // State::Record and State::Hole
    RawRecord original;  // the current stored record as read when it became current
    std::vector<std::optional<QString>> pending;
    Bookmark lastModified;

    // A few records read for the grid, by record number.
    static constexpr std::size_t kCacheSlots = 64;
    mutable std::array<std::pair<std::uint32_t, RawRecord>, kCacheSlots> cache{};

    void clearCache() const {
        for (auto& slot : cache) {
            slot.first = 0;
        }
    }

    // Prefixes the file name unless the message names it already; the fault names the file.
    Status withFile(const Status& s) const {
        Status named = s.withFile(path.toStdString());
        if (QString::fromStdString(s.message()).contains(fileName)) {
            return named;
        }
        return named.withContext(fileName.toStdString());
    }

    Status noRecord(const std::string& why) const {
        return Status::noRecord(fileName.toStdString() + ": " + why).withFile(path.toStdString());
    }

    // Picks up records other users appended since the last look.
    Status syncAppends() {
        if (Status s = table->refresh(); !s) {
            return withFile(s);
        }
        const std::uint32_t total = table->recordCount();
        if (total < scanned) {
            // Another program cut the file short (packed it): the index no longer fits it.
            return rebuild();
        }
        if (total > scanned) {
            if (Status s = table->deletedRecords(deleted, scanned + 1); !s) {
                return withFile(s);
            }
            scanned = total;
        }
        return Status::OK();
    }

    Status rebuild() {
        if (Status s = table->reread(); !s) {
            return withFile(s);
        }
        std::vector<std::uint32_t> fresh;
        if (Status s = table->deletedRecords(fresh, 1); !s) {
            return withFile(s);
        }
        deleted = std::move(fresh);
        scanned = table->recordCount();
        clearCache();
        return Status::OK();
    }

    int count() const { return static_cast<int>(scanned - deleted.size()); }

    // The record number of the live record at position p (0 <= p < count()): p + 1 + the
    // deleted records before it, which are those whose number less their index is at most
    // p + 1 (deleted[j] - j - 1 live records stand before deleted[j]).
    std::uint32_t recnoAt(int p) const {
        const auto target = static_cast<std::uint32_t>(p);
        std::size_t lo = 0;
        std::size_t hi = deleted.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (deleted[mid] - 1 - static_cast<std::uint32_t>(mid) <= target) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return target + 1 + static_cast<std::uint32_t>(lo);
    }

    // A record found deleted leaves the live records: the ones after it move up one place.
    void markDeleted(std::uint32_t recno) {
        auto it = std::lower_bound(deleted.begin(), deleted.end(), recno);
        if (it == deleted.end() || *it != recno) {
            deleted.insert(it, recno);
        }
    }

    void dropPending() { pending.assign(fieldNames.size(), std::nullopt); }

    // Makes the live record at `p` current; reads it for its values and later conflict check.
    Status enter(int p) {
        dropPending();
        RawRecord raw;
        // As the file server holds it: a change to it is checked against these bytes.
        if (Status s = table->readFresh(recnoAt(p), raw); !s) {
            state = State::Eof;
            original = {};
            return withFile(s);
        }
        original = std::move(raw);
        state = State::Record;
        pos = p;
        return Status::OK();
    }

    // Which way a move looks for a live record when the one it aims at turns out to have
    // been deleted by another user since the index was built.
    enum class Seek { Forward, Backward, ForwardThenBack, BackThenForward };

    // As enter(), but a record found deleted leaves the index and the next one in the
    // seek's direction is taken instead. With none left that way (and none the other way,
    // where the seek allows it) nothing is current: Eof.
    Status enterLive(int p, Seek seek) {
        const bool forward = seek == Seek::Forward || seek == Seek::ForwardThenBack;
        const bool fallback = seek == Seek::ForwardThenBack || seek == Seek::BackThenForward;
        for (int pass = 0; pass < (fallback ? 2 : 1); ++pass) {
            const bool ahead = pass == 0 ? forward : !forward;
            if (pass == 1) {
                p = ahead ? 0 : count() - 1;
            }
            while (p >= 0 && p < count()) {
                if (Status s = enter(p); !s) {
                    return s;
                }
                if (!original.deleted()) {
                    return Status::OK();
                }
                const std::uint32_t gone = recnoAt(p);
                forget(gone);
                markDeleted(gone);
                if (!ahead) {
                    --p;
                }
            }
        }
        toEof();
        return Status::OK();
    }

    // A current record found deleted by another user (a refused change) leaves the live
    // records as the record set moves off it, as one a move reaches does.
    void leaveDeletedRecord() {
        if (state != State::Record || !original.deleted()) {
            return;
        }
        const std::uint32_t recno = recnoAt(pos);
        forget(recno);
        markDeleted(recno);
        if (lastModified.recno == recno) {
            lastModified = {};
        }
        dropPending();
        original = {};
        state = State::Hole;
    }

    void toEof() {
        dropPending();
        original = {};
        state = State::Eof;
        pos = count();
    }

    // Position of a record number among the live records, or -1.
    int positionOf(std::uint32_t recno) const {
        if (recno < 1 || recno > scanned) {
            return -1;
        }
        auto it = std::lower_bound(deleted.begin(), deleted.end(), recno);
        if (it != deleted.end() && *it == recno) {
            return -1;
        }
        return static_cast<int>(recno - 1 - static_cast<std::uint32_t>(it - deleted.begin()));
    }

    QString storedValue(int field) const {
        if (state != State::Record) {
            return {};
        }
        auto text = table->text(original.view(), field, fmt);
        return text ? QString::fromStdString(*text) : QString();
    }

    bool fieldChanged(int field) const {
        const auto& p = pending[static_cast<std::size_t>(field)];
        return p.has_value() && *p != storedValue(field);
    }

    bool isDirtyRecord() const {
        for (int i = 0; i < fieldNames.size(); ++i) {
            if (fieldChanged(i)) {
                return true;
            }
        }
        return false;
    }

    Result<const RawRecord*> cached(std::uint32_t recno) const {
        auto& slot = cache[recno % kCacheSlots];
        if (slot.first != recno) {
            slot.first = 0;
            if (Status s = table->readInto(recno, slot.second); !s) {
                return withFile(s);
            }
            slot.first = recno;
        }
        return &slot.second;
    }

    void forget(std::uint32_t recno) const {
        auto& slot = cache[recno % kCacheSlots];
        if (slot.first == recno) {
            slot.first = 0;
        }
    }
};

RecordSet::RecordSet() : d_(std::make_unique<Impl>()) {}

RecordSet::~RecordSet() = default;

Result<std::unique_ptr<RecordSet>> RecordSet::open(const QString& folder, const QString& table,
                                                   dbase::Env& env) {
    const QString wanted = table + QStringLiteral(".dbf");
    if (!QFileInfo(folder).isDir()) {
        Fault fault;
        fault.kind = Fault::Kind::NoFolder;
        fault.file = folder.toStdString();
        return Status::notFound(wanted.toStdString() + ": the data folder " + folder.toStdString() +
                                " does not exist")
            .withFault(std::move(fault));
    }
    auto found = Table::findTableFile(folder.toStdString(), table.toStdString(), env);
    if (!found) {
        Fault fault;
        fault.kind = Fault::Kind::NoTable;
        fault.file = QDir(folder).filePath(wanted).toStdString();
        return Status::notFound("there is no table file " + wanted.toStdString() +
                                " in the data folder " + folder.toStdString())
            .withFault(std::move(fault));
    }
    // The use lock first: it waits out a restore of the folder, and then the name leads to the
    // restored file. Where it cannot be had (a file system without locks) the table still
    // opens; its writes say what is wrong with the locks.
    dbase::UseLock use;
    (void)use.acquire(*found);
    auto opened = Table::open(*found, dbase::OpenMode::ReadWrite, env);
    if (!opened) {
        const QString name = QFileInfo(QString::fromStdString(*found)).fileName();
        const QString msg = QString::fromStdString(opened.status().message());
        const Status named = opened.status().withFile(*found);
        if (msg.contains(name)) {
            return named;
        }
        return Status::corruption(name.toStdString() + ": " + opened.status().message())
            .withFault(*named.fault());
    }
    std::unique_ptr<RecordSet> rs(new RecordSet());
    Impl& d = *rs->d_;
    d.use = std::move(use);
    d.table = std::move(opened.value());
    d.tableName = table;
    d.path = QString::fromStdString(d.table->path());
    d.fileName = QFileInfo(d.path).fileName();
    for (const auto& f : d.table->fields()) {
        d.fieldNames << QString::fromStdString(f.name);
    }
    d.fmt = userTextFormat(QLocale());
    d.dropPending();
    if (Status s = d.rebuild(); !s) {
        return s;
    }
    d.toEof();
    if (d.count() > 0) {
        if (Status s = d.enter(0); !s) {
            return s;
        }
    }
    return rs;
}

void RecordSet::setEnv(dbase::Env& env) {
    d_->table->setEnv(env);
}

QString RecordSet::tableName() const {
    return d_->tableName;
}
QString RecordSet::filePath() const {
    return d_->path;
}
QStringList RecordSet::fieldNames() const {
    return d_->fieldNames;
}

int RecordSet::fieldIndex(const QString& name) const {
    return d_->table->fieldIndex(name.toStdString());
}

int RecordSet::count() const {
    return d_->count();
}

bool RecordSet::hasCurrent() const {
    return d_->state == Impl::State::Record || d_->state == Impl::State::New;
}

bool RecordSet::isNew() const {
    return d_->state == Impl::State::New;
}

bool RecordSet::isEof() const {
    return d_->state == Impl::State::Eof;
}

Result<int> RecordSet::absolutePosition() const {
    switch (d_->state) {
        case Impl::State::Record:
            return d_->pos;
        case Impl::State::New:
            return d_->noRecord("a new record has no position until it is stored");
        case Impl::State::Hole:
            return d_->noRecord("the current record was deleted");
        case Impl::State::Eof:
            break;
    }
    return d_->noRecord("there is no current record");
}

QString RecordSet::value(int field) const {
    if (field < 0 || field >= d_->fieldNames.size() || !hasCurrent()) {
        return {};
    }
    const auto& p = d_->pending[static_cast<std::size_t>(field)];
    return p.has_value() ? *p : d_->storedValue(field);
}

Result<QString> RecordSet::valueAt(int position, int field) const {
    if (position < 0 || position >= d_->count()) {
        return d_->noRecord("there is no record at position " + std::to_string(position + 1));
    }
    if (field < 0 || field >= d_->fieldNames.size()) {
        return Status::notFound(d_->fileName.toStdString() + " has no field number " +
                                std::to_string(field));
    }
    auto raw = d_->cached(d_->recnoAt(position));
    if (!raw) {
        return raw.status();
    }
    auto text = d_->table->text((*raw)->view(), field, d_->fmt);
    if (!text) {
        return d_->withFile(text.status());
    }
    return QString::fromStdString(*text);
}

void RecordSet::setPending(int field, const QString& text) {
    if (field < 0 || field >= d_->fieldNames.size() || !hasCurrent()) {
        return;
    }
    d_->pending[static_cast<std::size_t>(field)] = text;
}

bool RecordSet::isDirty() const {
    return hasCurrent() && d_->isDirtyRecord();
}

void RecordSet::discardPending() {
    d_->dropPending();
}

bool RecordSet::currentWasDeleted() const {
    return d_->state == Impl::State::Record && d_->original.deleted();
}

Status RecordSet::addNew() {
    if (d_->table->readOnly()) {
        return Status::invalidArgument(d_->fileName.toStdString() + " is open read-only");
    }
    if (currentWasDeleted()) {
        // What the boxes show of the record another user deleted becomes the new record's.
        std::vector<std::optional<QString>> shown;
        shown.reserve(static_cast<std::size_t>(d_->fieldNames.size()));
        for (int i = 0; i < d_->fieldNames.size(); ++i) {
            shown.emplace_back(value(i));
        }
        d_->leaveDeletedRecord();
        d_->pending = std::move(shown);
    } else {
        d_->dropPending();
    }
    d_->original = {};
    d_->state = Impl::State::New;
    d_->pos = d_->count();
    return Status::OK();
}

Status RecordSet::deleteCurrent() {
    Impl& d = *d_;
    if (d.state == Impl::State::New) {
        // A record never stored is dropped; it stood after the last record.
        d.dropPending();
        d.state = Impl::State::Hole;
        d.pos = d.count();
        return Status::OK();
    }
    if (d.state != Impl::State::Record) {
        return d.noRecord("there is no current record to delete");
    }
    const std::uint32_t recno = d.recnoAt(d.pos);
    if (Status s = d.table->setDeleted(recno, true); !s) {
        return d.withFile(s);
    }
    d.forget(recno);
    d.markDeleted(recno);
    d.dropPending();
    d.original = {};
    d.state = Impl::State::Hole;
    if (d.lastModified.recno == recno) {
        d.lastModified = {};
    }
    return Status::OK();
}

Status RecordSet::moveFirst() {
    d_->leaveDeletedRecord();
    Status s = d_->syncAppends();
    d_->clearCache();
    if (d_->count() == 0) {
        d_->toEof();
        return s;
    }
    Status entered = d_->enterLive(0, Impl::Seek::Forward);
    return s ? entered : s;
}

Status RecordSet::moveLast() {
    d_->leaveDeletedRecord();
    Status s = d_->syncAppends();
    d_->clearCache();
    if (d_->count() == 0) {
        d_->toEof();
        return s;
    }
    Status entered = d_->enterLive(d_->count() - 1, Impl::Seek::Backward);
    return s ? entered : s;
}

Status RecordSet::moveNext() {
    Impl& d = *d_;
    d.leaveDeletedRecord();
    if (d.state == Impl::State::Eof) {
        return d.noRecord("there is no record after the last");
    }
    Status s = d.syncAppends();
    d.clearCache();
    int target = 0;
    switch (d.state) {
        case Impl::State::Record:
            target = d.pos + 1;
            break;
        case Impl::State::Hole:
            target = d.pos;  // the record after the deleted one moved into its place
            break;
        case Impl::State::New:
        case Impl::State::Eof:
            target = d.count();
            break;
    }
    if (target >= d.count()) {
        d.toEof();
        return s;
    }
    Status entered = d.enterLive(target, Impl::Seek::Forward);
    return s ? entered : s;
}

Status RecordSet::movePrevious() {
    Impl& d = *d_;
    d.leaveDeletedRecord();
    Status s = d.syncAppends();
    d.clearCache();
    int target = 0;
    switch (d.state) {
        case Impl::State::Record:
        case Impl::State::Hole:
            target = d.pos - 1;
            break;
        case Impl::State::New:
        case Impl::State::Eof:
            target = d.count() - 1;
            break;
    }
    if (target < 0) {
        return d.count() == 0 ? s : d.noRecord("there is no record before the first");
    }
    Status entered = d.enterLive(target, Impl::Seek::BackThenForward);
    return s ? entered : s;
}

Status RecordSet::moveTo(int position) {
    d_->leaveDeletedRecord();
    Status s = d_->syncAppends();
    d_->clearCache();
    if (position < 0 || position >= d_->count()) {
        return d_->noRecord("there is no record at position " + std::to_string(position + 1));
    }
    Status entered = d_->enterLive(position, Impl::Seek::ForwardThenBack);
    return s ? entered : s;
}

Status RecordSet::update() {
    Impl& d = *d_;
    if (d.state == Impl::State::New) {
        std::vector<std::string> values;
        values.reserve(d.pending.size());
        for (const auto& p : d.pending) {
            values.push_back(p ? p->toStdString() : std::string());
        }
        auto appended = d.table->append(values, d.fmt);
        if (!appended) {
            return d.withFile(appended.status());
        }
        const std::uint32_t recno = *appended;
        d.lastModified = {recno};
        // Others may have appended too; their records and this one take their places in file
        // order, and the new record becomes the current one.
        Status s = d.syncAppends();
        const int p = d.positionOf(recno);
        if (p < 0) {
            d.toEof();
            return s ? d.noRecord("the new record " + std::to_string(recno) +
                                  " was stored but cannot be found")
                     : s;
        }
        Status entered = d.enter(p);
        return s ? entered : s;
    }
    if (d.state != Impl::State::Record) {
        return d.noRecord("there is no current record to save");
    }
    const std::uint32_t recno = d.recnoAt(d.pos);
    if (d.original.deleted() && d.isDirtyRecord()) {
        // Known deleted since the last save was refused: writing into it would store the
        // entries where no one sees them.
        Fault fault;
        fault.kind = Fault::Kind::DeletedByOther;
        fault.file = d.path.toStdString();
        fault.record = recno;
        return Status::conflict(d.fileName.toStdString() + ": record " + std::to_string(recno) +
                                " was deleted by another user; nothing was written. Add your "
                                "entries as a new record, or delete this one to move on.")
            .withFault(std::move(fault));
    }
    std::vector<std::optional<std::string>> changes(d.pending.size());
    bool any = false;
    for (std::size_t i = 0; i < d.pending.size(); ++i) {
        if (d.fieldChanged(static_cast<int>(i))) {
            changes[i] = d.pending[i]->toStdString();
            any = true;
        }
    }
    if (!any) {
        d.dropPending();
        d.lastModified = {recno};
        return Status::OK();
    }
    Status s = d.table->update(recno, d.original, changes, d.fmt);
    d.forget(recno);
    if (s.code() == Status::Code::Conflict) {
        // The user has now been told what is stored: the record is taken as it stands, the
        // fields the user did not touch show the other user's values, the typed ones stay
        // pending, and storing them again is the user's informed choice.
        RawRecord now;
        if (d.table->readFresh(recno, now)) {
            d.original = std::move(now);
        }
    }
    if (!s) {
        return d.withFile(s);
    }
    auto reread = d.table->read(recno);
    d.dropPending();
    d.lastModified = {recno};
    if (!reread) {
        return d.withFile(reread.status());
    }
    d.original = std::move(reread.value());
    return Status::OK();
}

Bookmark RecordSet::bookmark() const {
    if (d_->state != Impl::State::Record) {
        return {};
    }
    return {static_cast<std::int64_t>(d_->recnoAt(d_->pos))};
}

Status RecordSet::setBookmark(Bookmark bookmark) {
    d_->leaveDeletedRecord();
    Status s = d_->syncAppends();
    d_->clearCache();
    const int p = bookmark.isValid() && bookmark.recno <= UINT32_MAX
                      ? d_->positionOf(static_cast<std::uint32_t>(bookmark.recno))
                      : -1;
    if (p >= 0) {
        if (Status entered = d_->enter(p); !entered) {
            return entered;
        }
        if (!d_->original.deleted()) {
            return s;
        }
        // Deleted by another user since the index was built.
        d_->markDeleted(static_cast<std::uint32_t>(bookmark.recno));
        d_->toEof();
    }
    return d_->noRecord("record " + std::to_string(bookmark.recno) +
                        " is not a live record of the table");
}

const TextFormat& RecordSet::textFormat() const {
    return d_->fmt;
}

Bookmark RecordSet::lastModified() const {
    return d_->lastModified;
}

Status RecordSet::refresh() {
    Impl& d = *d_;
    if (Status s = d.rebuild(); !s) {
        d.toEof();
        return s;
    }
    if (d.lastModified.isValid() &&
        d.positionOf(static_cast<std::uint32_t>(d.lastModified.recno)) < 0) {
        d.lastModified = {};
    }
    d.toEof();
    return d.count() > 0 ? d.enter(0) : Status::OK();
}

const Table& RecordSet::table() const {
    return *d_->table;
}

Bookmark RecordSet::bookmarkAt(int position) const {
    if (position < 0 || position >= d_->count()) {
        return {};
    }
    return {static_cast<std::int64_t>(d_->recnoAt(position))};
}

int RecordSet::positionOf(Bookmark bookmark) const {
    if (!bookmark.isValid() || bookmark.recno > UINT32_MAX) {
        return -1;
    }
    return d_->positionOf(static_cast<std::uint32_t>(bookmark.recno));
}

}  // namespace tally::data
