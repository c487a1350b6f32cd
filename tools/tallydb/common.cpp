/*
 * Gives the commands their shared ways of reporting, writing out and finding their surroundings.
 * Errors, warnings and progress go to stderr, and fail() and usage() return the exit status for
 * the command to pass on. A Progress draws only when its total is above zero and stderr is a
 * terminal; it takes update() calls, then done() to end the line.
 */
#include "common.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tally::tallydb {

int fail(const std::string& message) {
    std::fprintf(stderr, "tallydb: %s\n", message.c_str());
    return kFailure;
}

int fail(const Status& st) {
    return fail(st.message());
}

int usage(const std::string& message, const char* help) {
    std::fprintf(stderr, "tallydb: %s\n", message.c_str());
    if (*help)
        std::fprintf(stderr, "\n%s", help);
    return kUsageError;
}

Progress::Progress(const char* what, std::uint64_t total)
    : what_(what), total_(total), on_(total > 0 && ::isatty(2)) {}

// Redraws only when the whole percentage changes. With a total of 200, n = 101 gives 50% and 20 of
// the 40 cells; n above the total is held at 100%. on_ also keeps a zero total away from the
// division.
void Progress::update(std::uint64_t n) {
    if (!on_)
        return;
    const int pct = static_cast<int>(std::min<std::uint64_t>(n, total_) * 100 / total_);
    if (pct == last_)
        return;
    last_ = pct;
    char bar[41];
    const int full = pct * 40 / 100;
    for (int k = 0; k < 40; ++k)
        bar[k] = k < full ? '#' : '.';
    bar[40] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", what_, bar, pct);
    std::fflush(stderr);
}

void Progress::done() {
    if (on_ && last_ >= 0)
        std::fprintf(stderr, "\n");
    on_ = false;
}

// write() may take only part of the data, so the loop goes on from what was accepted and retries
// after a signal. On false, some of s may already be written.
bool writeAll(int fd, std::string_view s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Returns an empty string when no folder is named and HOME is unset or empty; callers must test
// for it, as runBackup does.
std::string dataFolderArg(const Args& args) {
    if (!args.positional.empty())
        return args.positional[0];
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/Tally" : std::string();
}

Result<std::unique_ptr<dbase::Table>> openTable(const std::string& path, dbase::OpenMode mode) {
    auto t = dbase::Table::open(path, mode);
    if (t)
        for (const auto& w : (*t)->warnings())
            std::fprintf(stderr, "tallydb: warning: %s\n", w.c_str());
    return t;
}

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v);
    return buf;
}

// Counts the CPUs this process may run on, which can be fewer than the machine has.
// hardware_concurrency() may return 0, so the fallback is raised to 1.
unsigned usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tally::tallydb
