// tallydb share-check: whether a folder that several computers share keeps their records.
//
// Every computer that runs it at the same time on the same folder joins one scratch table of
// the command's own there (kScratch), under the locks the program takes. Each one says hello,
// waits for the others, then for a while does what a user of the program does: after a
// second or more without touching the table it opens it again (as a window does), looks at
// its records, and stores one (a PROBE record: its id, a sequence number, and the record
// count it read under the append lock), holding the lock a moment and saying meanwhile, with
// a second lock (kBeaconBase), which record it stores. Before it opens the table it watches
// for another computer holding the lock; when it finds one, it learns which record that one
// stores, opens the table at once, waits for the lock and reads the header's record count
// the way any program reads after a lock (this computer's cached pages dropped, no more): a
// count below the record the other one stored means this computer was answered from a copy
// taken before the other one wrote (GlusterFS's quick-read does that with files under 64 KB).
// Never finding the lock held, on any computer, means locks do not pass between them. Then
// each says it is done (with what it found), waits for the others, and reads the table back
// under the lock: a probe of anybody's missing from its sequence, a record twice or torn, is a
// record lost. The last one to leave removes the scratch table, also after Ctrl+C.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "data/dbase/io.h"

namespace tally::tallydb {

namespace {

// The scratch table's second opening and its folder go through the engine's file operations.
dbase::Env& files() {
    return dbase::Env::posix();
}

using Clock = std::chrono::steady_clock;
using dbase::FieldSpec;
using dbase::FieldType;
using dbase::Table;

constexpr const char* kScratch = ".tallydb-share-check.dbf";
// Where a computer that stores a probe says which record it stores: a lock on the byte
// kBeaconBase + that record number, past every lock the program takes on a table.
constexpr off_t kBeaconBase = 8000000000;
constexpr off_t kBeaconSpan = 0x100000000;

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
}

// What one record says.
struct Mark {
    std::string peer;
    std::string kind;  // HELLO, PROBE, DONE, BYE
    long seq = 0;      // PROBE: its number; DONE: the reads after a lock its writer checked
    long slot = 0;     // the count its writer read under the append lock
    long stale = 0;    // DONE: of those reads, the ones that were older than the server
    long held = 0;     // DONE: the times its writer found the lock held by another
};

struct Peer {
    std::string id;
    std::string host;
    std::vector<std::uint32_t> acknowledged;  // our probes' record numbers (ours only)
    std::set<std::string> seen;               // other computers' ids
    std::set<std::string> done;
    std::set<std::string> left;
    long tries = 0;
    long foundHeld = 0;    // tries that found the append lock held by another computer
    long checks = 0;       // counts read after taking the lock, the way any program reads
    long staleCounts = 0;  // of those, the ones older than the server's or than one seen
    std::uint32_t highest = 0;
    long othersChecks = 0;  // the same of the others, from their DONE records
    long othersStale = 0;
    long othersFoundHeld = 0;
};

std::string hostName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return "this computer";
    return buf;
}

// Sleeps up to `ms`, less when interrupted.
void pause(long ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!interrupted && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(ms, 20)));
}

class Check {
public:
    Check(std::string dir, int seconds) : dir_(std::move(dir)), seconds_(seconds) {
        path_ = dir_ + "/" + kScratch;
        std::random_device rd;
        rng_.seed(rd());
        me_.host = hostName();
        me_.id = me_.host.substr(0, 24) + ":" + std::to_string(::getpid()) + ":" +
                 std::to_string(rng_() % 100000);
    }

    int run();

private:
    Status join();
    Status reopen();
    Status probe();
    long heldAt(off_t from, off_t length) const;
    Status checkAfterLock(std::uint32_t stored);
    Status append(const std::string& kind, long seq, bool hold);
    Status readAll(std::vector<Mark>& marks, bool underLock);
    void take(const std::vector<Mark>& marks);
    int report(const std::vector<Mark>& marks);
    void leave();
    std::string text(std::string_view rec, const char* field) const;

    std::string dir_;
    std::string path_;
    int seconds_;
    std::mt19937 rng_;
    std::unique_ptr<Table> table_;
    int lockFd_ = -1;  // a second opening of the scratch table, to try the lock with
    bool lockFdFromServer_ = false;
    Clock::time_point touched_;  // when this computer last read or wrote the table
    long seq_ = 0;
    Peer me_;
    bool joined_ = false;
};

Status Check::join() {
    const std::vector<FieldSpec> fields = {
        {"PEER", FieldType::Character, 40, 0}, {"KIND", FieldType::Character, 5, 0},
        {"SEQ", FieldType::Numeric, 9, 0},     {"SLOT", FieldType::Numeric, 10, 0},
        {"STALE", FieldType::Numeric, 9, 0},   {"HELD", FieldType::Numeric, 9, 0}};
    // The first computer makes it; the others find it there.
    if (auto st = Table::create(path_, fields); !st && !dbase::io::fileExists(files(), path_))
        return st;
    if (auto st = reopen(); !st)
        return st;
    if (table_->fieldIndex("STALE") < 0)
        return Status::invalidArgument(path_ + " is not share-check's scratch table");
    lockFd_ = files().open(path_, O_RDWR | O_CLOEXEC);
    if (lockFd_ < 0)
        return dbase::io::refused(Fault::Access::Open, path_, path_, "cannot open", errno);
    lockFdFromServer_ = dbase::io::readsMayBeCached(files(), lockFd_);
    joined_ = true;
    return append("HELLO", 0, false);
}

// Opens the scratch table again, as a user opening a table does: a file server's client may
// then answer from what it fetched when it looked the file up, not from the server.
Status Check::reopen() {
    table_.reset();
    auto t = Table::open(path_, dbase::OpenMode::ReadWrite);
    if (!t)
        return t.status();
    table_ = std::move(*t);
    table_->setLockTimeout(std::chrono::milliseconds(10000));
    return Status::OK();
}

std::string Check::text(std::string_view rec, const char* field) const {
    auto v = table_->text(rec, table_->fieldIndex(field), dbase::TextFormat::iso());
    return v ? *v : std::string();
}

// One marked record under the append lock, after reading the count there; `hold` keeps the
// lock a moment, so that the others can find it held.
Status Check::append(const std::string& kind, long seq, bool hold) {
    auto batch = table_->beginAppend();
    if (!batch)
        return batch.status();
    const std::uint32_t count = table_->recordCount();
    dbase::io::ByteLock beacon;
    if (hold) {
        // A moment under the lock, as a user's store takes; then the record this one is about
        // to store, told to the others through the lock manager, which no file system client
        // caches, a little before it is written. Told early in a second of the clock, so that
        // the write falls in the same second as the others' looks at the table that it
        // prompts (a client's copy of a file is fresh for the second it was fetched in).
        pause(static_cast<long>(rng_() % 150));
        for (;;) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count() %
                            1000;
            if (ms >= 50 && ms < 600)
                break;
            pause(ms < 50 ? 50 - ms : 1050 - ms);
        }
        if (auto st = beacon.acquire(files(), lockFd_, kBeaconBase + count + 1,
                                     std::chrono::milliseconds(2000), path_, path_, 0);
            !st)
            return st;
        pause(150);
    }
    const bool done = kind == "DONE";
    if (auto st = (*batch)->add(
            {me_.id, kind, std::to_string(seq), std::to_string(count),
             std::to_string(done ? me_.staleCounts : 0), std::to_string(done ? me_.foundHeld : 0)},
            dbase::TextFormat::iso());
        !st)
        return st;
    auto first = (*batch)->commit();
    if (!first)
        return first.status();
    me_.highest = std::max(me_.highest, *first);
    if (kind == "PROBE")
        me_.acknowledged.push_back(*first);
    return Status::OK();
}

// One round of what a user of the program does: the table opened again as a window opens it,
// its records looked at, and one stored. Before, it watches for another computer about to
// store one; found, the table is opened at once, while the other one is still to write, and
// the count read after the lock is checked against the record the other one stored
// (checkAfterLock()).
Status Check::probe() {
    // A client looks a file up again, and may then fetch a copy of it, only once what it
    // knew of the file is a second old: a second after this computer last touched it.
    pause(std::max<long>(
        0, 1100 + static_cast<long>(rng_() % 500) -
               static_cast<long>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - touched_)
                       .count())));
    const auto watchUntil =
        Clock::now() + std::chrono::milliseconds(800 + static_cast<long>(rng_() % 1800));
    // Another computer about to store a record says so with a lock on kBeaconBase + its
    // record number.
    long storing = 0;
    while (!interrupted && Clock::now() < watchUntil) {
        ++me_.tries;
        storing = heldAt(kBeaconBase, kBeaconSpan);
        if (storing < 0)
            return dbase::io::refused(Fault::Access::Lock, path_, path_, "cannot test the lock",
                                      errno);
        if (storing > 0) {
            ++me_.foundHeld;
            break;
        }
        pause(2);
    }
    if (auto st = reopen(); !st)
        return st;
    std::vector<Mark> marks;
    if (auto st = readAll(marks, false); !st)
        return st;
    take(marks);
    if (storing > 0)
        if (auto st = checkAfterLock(static_cast<std::uint32_t>(storing - kBeaconBase)); !st)
            return st;
    Status st = append("PROBE", ++seq_, true);
    touched_ = Clock::now();
    return st;
}

// Where another computer holds a lock on the `length` bytes from `from` on: the first byte of
// its lock, 0 when nobody holds one, -1 when it cannot be told. Asked without taking the lock
// (F_OFD_GETLK), so that the asking is never mistaken by the others for a write.
long Check::heldAt(off_t from, off_t length) const {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = from;
    fl.l_len = length;
    if (files().getLock(lockFd_, fl) != 0)
        return -1;
    return fl.l_type != F_UNLCK ? static_cast<long>(std::max<off_t>(fl.l_start, from)) : 0;
}

// Takes the append lock and reads the header's record count as any program reads after a
// lock (this computer's cached pages dropped, nothing more), and the size as the server
// holds it: under the lock of a table whose every record is stored whole before it is
// counted, a count below the records the size holds, or below one already seen, was read
// from a copy older than the other computer's write.
Status Check::checkAfterLock(std::uint32_t stored) {
    dbase::io::ByteLock lock;
    if (auto st = lock.acquire(files(), lockFd_, dbase::io::appendLockOffset(),
                               std::chrono::milliseconds(10000), path_, path_, 0);
        !st)
        return st;
    char head[12];
    if (dbase::io::preadFresh(files(), lockFd_, head, sizeof head, 0, lockFdFromServer_) !=
        static_cast<ssize_t>(sizeof head))
        return dbase::io::refused(Fault::Access::Read, path_, path_, "cannot read the header",
                                  errno);
    const auto u8 = [&](int k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(head[k]));
    };
    const std::uint32_t count = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
    const std::uint32_t headerLength = u8(8) | u8(9) << 8;
    const std::uint32_t recordLength = u8(10) | u8(11) << 8;
    auto size = dbase::io::freshFileSize(files(), lockFd_, path_, lockFdFromServer_);
    if (!size)
        return size.status();
    const std::uint64_t whole =
        recordLength > 0 && *size > headerLength ? (*size - headerLength) / recordLength : 0;
    ++me_.checks;
    if (count < stored || count < whole || count < me_.highest)
        ++me_.staleCounts;
    return Status::OK();
}

// Every record, read after a refresh, or under the append lock (what a write would go by).
Status Check::readAll(std::vector<Mark>& marks, bool underLock) {
    std::unique_ptr<Table::Batch> batch;
    if (underLock) {
        auto b = table_->beginAppend();
        if (!b)
            return b.status();
        batch = std::move(*b);
    } else if (auto st = table_->refresh(); !st) {
        return st;
    }
    marks.clear();
    auto st = table_->scan(1, [&](std::uint32_t, std::string_view rec) {
        Mark m;
        if (rec[0] == ' ') {
            m.peer = text(rec, "PEER");
            m.kind = text(rec, "KIND");
            m.seq = std::atol(text(rec, "SEQ").c_str());
            m.slot = std::atol(text(rec, "SLOT").c_str());
            m.stale = std::atol(text(rec, "STALE").c_str());
            m.held = std::atol(text(rec, "HELD").c_str());
        }
        marks.push_back(std::move(m));
        return true;
    });
    if (batch)
        (void)batch->abandon();
    return st;
}

void Check::take(const std::vector<Mark>& marks) {
    me_.highest = std::max(me_.highest, static_cast<std::uint32_t>(marks.size()));
    for (const Mark& m : marks) {
        if (m.peer.empty() || m.peer == me_.id)
            continue;
        if (me_.seen.insert(m.peer).second)
            std::printf("share-check: %s joined\n", m.peer.c_str());
        if (m.kind == "DONE" && me_.done.insert(m.peer).second) {
            me_.othersChecks += m.seq;
            me_.othersStale += m.stale;
            me_.othersFoundHeld += m.held;
        }
        if (m.kind == "BYE")
            me_.left.insert(m.peer);
    }
    std::fflush(stdout);
}

// The verdict that the folder does not share safely, and what to change.
void advise(bool nothingChecked) {
    std::printf(
        "\nshare-check: this folder does NOT share safely%s: records stored on two computers at\n"
        "the same time can be lost. What to change, on every computer that uses the folder:\n"
        "  GlusterFS: gluster volume set VOLUME performance.quick-read off\n"
        "             gluster volume set VOLUME performance.io-cache off\n"
        "             and mount with -o direct-io-mode=enable\n"
        "  NFS:       mount without nolock and without local_lock (local_lock=none), hard (the\n"
        "             default), NFS version 4 or version 3 with rpc.statd running everywhere\n"
        "  SMB/CIFS:  mount -t cifs without nobrl, with cache=none\n"
        "Then run share-check again on two computers. The user guide's \"A folder on a file\n"
        "server\" tells more.\n",
        nothingChecked ? " (nothing could be checked)" : "");
}

// The others and their probes as read at the end; what was wrong.
int Check::report(const std::vector<Mark>& marks) {
    std::map<std::string, std::vector<std::pair<long, std::uint32_t>>> probes;
    long torn = 0;
    long misplaced = 0;
    for (std::uint32_t r = 1; r <= marks.size(); ++r) {
        const Mark& m = marks[r - 1];
        if (m.peer.empty() ||
            (m.kind != "HELLO" && m.kind != "PROBE" && m.kind != "DONE" && m.kind != "BYE")) {
            ++torn;
            continue;
        }
        if (m.slot != static_cast<long>(r) - 1)
            ++misplaced;  // written where its writer did not count: over another record
        if (m.kind == "PROBE")
            probes[m.peer].emplace_back(m.seq, r);
    }
    long lostMine = 0;
    {
        std::set<std::uint32_t> mine;
        for (const auto& [seq, r] : probes[me_.id])
            mine.insert(r);
        for (std::uint32_t r : me_.acknowledged)
            lostMine += mine.count(r) == 0;
    }
    long gaps = 0;
    for (auto& [peer, list] : probes) {
        if (peer == me_.id)
            continue;
        std::sort(list.begin(), list.end());
        long expect = 1;
        for (const auto& [seq, r] : list) {
            if (seq != expect)
                gaps += seq > expect ? seq - expect : 1;
            expect = seq + 1;
        }
    }
    const std::size_t others = me_.seen.size();
    std::printf("\nshare-check: results for %s (%s)\n", me_.host.c_str(), dir_.c_str());
    if (others == 0) {
        std::printf(
            "  No other computer took part. Run \"tallydb share-check %s\" on two or more\n"
            "  computers at the same time. If it did run on another computer, this one never\n"
            "  saw what that one wrote: reads do not come from the file server (see below).\n",
            dir_.c_str());
    } else {
        std::printf("  Computers that took part besides this one: %zu.\n", others);
    }
    // Locks pass between the computers or they do not: any computer that found another's
    // lock held shows that they do.
    const long foundHeld = me_.foundHeld + me_.othersFoundHeld;
    const bool locksPass = foundHeld > 0;
    if (others > 0) {
        if (locksPass)
            std::printf(
                "  Locks: passed between the computers (they found each other's lock held %ld\n"
                "  times).\n",
                foundHeld);
        else
            std::printf(
                "  Locks: NOT passed between the computers: in %ld tries this one never found\n"
                "  the lock held by another, nor did the others, while each held it for a\n"
                "  moment every few seconds.\n",
                me_.tries);
    }
    const long lost = lostMine + gaps + misplaced + torn;
    const long checks = me_.checks + me_.othersChecks;
    const long stale = me_.staleCounts + me_.othersStale;
    const bool kept = others > 0 && lost == 0;
    const bool fresh = others > 0 && checks > 0 && stale == 0;
    if (others > 0) {
        if (kept)
            std::printf(
                "  Records: all kept (the %zu probe records of this computer, and every one of\n"
                "  the others', each in its place).\n",
                me_.acknowledged.size());
        else
            std::printf(
                "  Records: LOST. Of this computer's %zu probe records %ld were lost; %ld of the\n"
                "  others' are missing; %ld records stand where their writer did not count; %ld\n"
                "  are torn.\n",
                me_.acknowledged.size(), lostMine, gaps, misplaced, torn);
        if (checks == 0)
            std::printf(
                "  Reads after a lock: not checked (no computer found the lock held by another\n"
                "  while it looked).\n");
        else if (fresh)
            std::printf(
                "  Reads after a lock: fresh (all %ld record counts read right after another\n"
                "  computer's write, by this computer and the others, were as the server held\n"
                "  them).\n",
                checks);
        else
            std::printf(
                "  Reads after a lock: NOT fresh. %ld of %ld record counts read right after\n"
                "  another computer's write (by this computer and the others) were older than\n"
                "  what the server held: the file system's client answered from a copy it had\n"
                "  kept (GlusterFS's quick-read keeps one of every file under 64 KB).\n",
                stale, checks);
    }
    if (locksPass && kept && fresh) {
        std::printf(
            "\nshare-check: this folder shares safely between the computers that took part.\n");
        return 0;
    }
    advise(others == 0);
    return kFailure;
}

// Says goodbye; the last one to leave removes the scratch table.
void Check::leave() {
    if (!joined_)
        return;
    const bool wasInterrupted = interrupted;
    interrupted = false;  // the goodbye and the read are short; a second Ctrl+C ends at once
    (void)append("BYE", 0, false);
    // Wait a little for the others' goodbyes (not after Ctrl+C): whoever is last removes it.
    const auto until = Clock::now() + std::chrono::seconds(wasInterrupted ? 0 : 10);
    std::vector<Mark> marks;
    for (;;) {
        if (readAll(marks, false))
            take(marks);
        if (me_.left.size() >= me_.seen.size() || Clock::now() >= until || interrupted)
            break;
        pause(200);
    }
    if (me_.left.size() >= me_.seen.size() || !wasInterrupted)
        files().unlink(path_);
    if (lockFd_ >= 0)
        files().close(lockFd_);
    lockFd_ = -1;
    table_.reset();
    joined_ = false;
}

int Check::run() {
    // A quarter of the time at most for the others to come, half of it probing, a quarter at
    // most for the others to finish.
    const long quarter = seconds_ * 1000L / 4;
    std::printf(
        "share-check: checking %s for about %d seconds.\n"
        "share-check: start \"tallydb share-check %s\" on the other computers now.\n",
        dir_.c_str(), seconds_, dir_.c_str());
    std::fflush(stdout);
    // A client that keeps copies of small files of its own is found from its settings: the
    // program refuses to write there, and so no probe could be stored.
    if (const auto upTo = dbase::io::clientCopiesUpTo(files(), dir_ + "/."); upTo > 0) {
        std::printf(
            "\nshare-check: results for %s (%s)\n"
            "  Reads after a lock: NOT fresh. This computer's client of the file server keeps a\n"
            "  copy of every file up to %llu KB and answers reads from it for a moment even after\n"
            "  another computer has written (GlusterFS's quick-read is on); Tallymoor stores\n"
            "  nothing in tables that small there.\n",
            me_.host.c_str(), dir_.c_str(), static_cast<unsigned long long>((upTo + 1023) / 1024));
        advise(false);
        return kFailure;
    }
    if (auto st = join(); !st) {
        leave();
        return fail(st);
    }
    struct Leave {
        Check* c;
        ~Leave() { c->leave(); }
    } leaveAtEnd{this};
    std::vector<Mark> marks;

    // 1. Waiting for the others.
    std::printf("share-check: waiting for the other computers (up to %ld s) ...\n", quarter / 1000);
    std::fflush(stdout);
    for (auto until = Clock::now() + std::chrono::milliseconds(quarter);
         Clock::now() < until && !interrupted;) {
        if (auto st = readAll(marks, false); !st)
            return fail(st);
        take(marks);
        if (!me_.seen.empty())
            break;
        pause(250);
    }
    // 2. Probing.
    std::printf("share-check: probing ...\n");
    std::fflush(stdout);
    for (auto until = Clock::now() + std::chrono::milliseconds(2 * quarter);
         Clock::now() < until && !interrupted;)
        if (auto st = probe(); !st)
            return fail(st);
    if (interrupted) {
        std::printf(
            "share-check: interrupted; nothing was checked. The scratch table %s goes\n"
            "when the last computer that checks stops.\n",
            kScratch);
        return kFailure;
    }
    // 3. Done; waiting for the others to be done, then reading it all back under the lock.
    if (auto st = append("DONE", me_.checks, false); !st)
        return fail(st);
    std::printf("share-check: done; waiting for the others to finish ...\n");
    std::fflush(stdout);
    for (auto until = Clock::now() + std::chrono::milliseconds(quarter);
         Clock::now() < until && !interrupted;) {
        if (auto st = readAll(marks, false); !st)
            return fail(st);
        take(marks);
        if (me_.done.size() >= me_.seen.size())
            break;
        pause(250);
    }
    if (auto st = readAll(marks, true); !st)
        return fail(st);
    take(marks);
    return report(marks);
}

}  // namespace

int runShareCheck(const Args& args) {
    const std::string dir = dataFolderArg(args);
    if (dir.empty())
        return fail("HOME is not set; name the folder: tallydb share-check DIR");
    int seconds = 60;
    if (args.has("seconds")) {
        // Held here: strtol's end points into it.
        const std::string text = args.get("seconds");
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        if (!end || *end != '\0' || v < 3 || v > 3600)
            return usage("share-check: --seconds takes a number from 3 to 3600", "");
        seconds = static_cast<int>(v);
    }
    struct stat st {};
    if (files().stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(dir + " is not a folder");
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    Check check(dir, seconds);
    return check.run();
}

}  // namespace tally::tallydb
