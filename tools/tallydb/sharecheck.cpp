// tallydb share-check: whether a folder that several computers share keeps their records.
//
// Every computer that runs it at the same time on the same folder joins one scratch table of
// the command's own there (kScratch), under the locks the program takes. Each one says hello,
// waits for the others, then for a while appends marked probe records (its id, a sequence
// number, and the record count it read under the append lock), holding the lock a moment each
// time and trying now and then whether it finds the lock held by another computer. Then it
// says it is done, waits for the others, and reads the table back under the lock: a probe of
// anybody's missing from its sequence, a record twice or torn, or a count read under the lock
// that was older than one already seen means reads after a lock are not fresh (or locks do not
// pass); never finding the lock held means locks do not pass between the computers. The last
// one to leave removes the scratch table, also after Ctrl+C.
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

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
}

// What one record says.
struct Mark {
    std::string peer;
    std::string kind;  // HELLO, PROBE, DONE, BYE
    long seq = 0;
    long slot = 0;  // the count its writer read under the append lock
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
    long staleCounts = 0;  // counts read under the lock older than one seen before
    std::uint32_t highest = 0;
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
    long seq_ = 0;
    Peer me_;
    bool joined_ = false;
};

Status Check::join() {
    const std::vector<FieldSpec> fields = {{"PEER", FieldType::Character, 40, 0},
                                           {"KIND", FieldType::Character, 5, 0},
                                           {"SEQ", FieldType::Numeric, 9, 0},
                                           {"SLOT", FieldType::Numeric, 10, 0}};
    // The first computer makes it; the others find it there.
    if (auto st = Table::create(path_, fields); !st && !dbase::io::fileExists(files(), path_))
        return st;
    if (auto st = reopen(); !st)
        return st;
    if (table_->fieldIndex("SLOT") < 0)
        return Status::invalidArgument(path_ + " is not share-check's scratch table");
    lockFd_ = files().open(path_, O_RDWR | O_CLOEXEC);
    if (lockFd_ < 0)
        return dbase::io::refused(Fault::Access::Open, path_, path_, "cannot open", errno);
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
    if (count < me_.highest)
        ++me_.staleCounts;
    if (hold)
        pause(5 + static_cast<long>(rng_() % 30));
    if (auto st = (*batch)->add({me_.id, kind, std::to_string(seq), std::to_string(count)},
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
        if (m.kind == "DONE")
            me_.done.insert(m.peer);
        if (m.kind == "BYE")
            me_.left.insert(m.peer);
    }
    std::fflush(stdout);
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
    const bool locksPass = me_.foundHeld > 0;
    if (others > 0) {
        if (locksPass)
            std::printf(
                "  Locks: passed between the computers (this one found the lock held by another "
                "%ld times in %ld tries).\n",
                me_.foundHeld, me_.tries);
        else
            std::printf(
                "  Locks: NOT passed between the computers: in %ld tries this one never found\n"
                "  the lock held by another, while they held it a third of the time.\n",
                me_.tries);
    }
    const bool fresh = others > 0 && lostMine == 0 && gaps == 0 && torn == 0 && misplaced == 0 &&
                       me_.staleCounts == 0;
    if (others > 0) {
        if (fresh) {
            std::printf(
                "  Reads after a lock: fresh (all %zu probe records of this computer were kept,\n"
                "  and every record of the others was there, in its place).\n",
                me_.acknowledged.size());
        } else {
            std::printf("  Reads after a lock: NOT fresh. ");
            std::printf(
                "Of this computer's %zu probe records %ld were lost; %ld of the others' are "
                "missing;\n  %ld records stand where their writer did not count; %ld are torn; "
                "%ld times a count read\n  under the lock was older than one already seen.\n",
                me_.acknowledged.size(), lostMine, gaps, misplaced, torn, me_.staleCounts);
        }
    }
    if (locksPass && fresh) {
        std::printf(
            "\nshare-check: this folder shares safely between the computers that took part.\n");
        return 0;
    }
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
        others == 0 ? " (nothing could be checked)" : "");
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
    const long third = seconds_ * 1000L / 3;
    std::printf(
        "share-check: checking %s for about %d seconds.\n"
        "share-check: start \"tallydb share-check %s\" on the other computers now.\n",
        dir_.c_str(), seconds_, dir_.c_str());
    std::fflush(stdout);
    if (auto st = join(); !st) {
        leave();
        return fail(st);
    }
    struct Leave {
        Check* c;
        ~Leave() { c->leave(); }
    } leaveAtEnd{this};
    std::vector<Mark> marks;

    // 1. Waiting for the others, up to a third of the time.
    std::printf("share-check: waiting for the other computers (up to %ld s) ...\n", third / 1000);
    std::fflush(stdout);
    for (auto until = Clock::now() + std::chrono::milliseconds(third);
         Clock::now() < until && !interrupted;) {
        if (auto st = readAll(marks, false); !st)
            return fail(st);
        take(marks);
        if (!me_.seen.empty())
            break;
        pause(250);
    }
    // 2. Probing for a third of the time.
    std::printf("share-check: probing ...\n");
    std::fflush(stdout);
    for (auto until = Clock::now() + std::chrono::milliseconds(third);
         Clock::now() < until && !interrupted;) {
        if (auto st = reopen(); !st)
            return fail(st);
        if (auto st = readAll(marks, false); !st)
            return fail(st);
        take(marks);
        pause(static_cast<long>(rng_() % 40));
        dbase::io::ByteLock tryLock;
        ++me_.tries;
        auto held = tryLock.acquire(files(), lockFd_, dbase::io::appendLockOffset(),
                                    std::chrono::milliseconds(0), path_, path_, 0);
        if (!held && held.fault() && held.fault()->kind == Fault::Kind::Locked)
            ++me_.foundHeld;
        else if (!held)
            return fail(held);
        tryLock.release();
        // The others wrote meanwhile: the count under the lock must show it.
        if (auto st = append("PROBE", ++seq_, true); !st)
            return fail(st);
    }
    if (interrupted) {
        std::printf(
            "share-check: interrupted; nothing was checked. The scratch table %s goes\n"
            "when the last computer that checks stops.\n",
            kScratch);
        return kFailure;
    }
    // 3. Done; waiting for the others to be done, then reading it all back under the lock.
    if (auto st = append("DONE", 0, false); !st)
        return fail(st);
    std::printf("share-check: done; waiting for the others to finish ...\n");
    std::fflush(stdout);
    for (auto until = Clock::now() + std::chrono::milliseconds(third);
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
