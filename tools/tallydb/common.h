// What every command of tallydb shares: its parsed command line, how it fails, progress on a
// terminal, and opening a table with its warnings said.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/dbase/table.h"

namespace tally::tallydb {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

// Parsed command line of one command: positional arguments and the options given.
struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // name without "--"; "" for a flag
    bool has(const std::string& name) const { return options.count(name) > 0; }
    std::string get(const std::string& name) const {
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};

// A failure: "tallydb: message" on stderr; returns kFailure.
int fail(const std::string& message);
int fail(const Status& st);
// Wrong usage: the message, then the command's help when given; returns kUsageError.
int usage(const std::string& message, const char* help);

// Progress on stderr, drawn only when stderr is a terminal.
class Progress {
public:
    Progress(const char* what, std::uint64_t total);
    ~Progress() { done(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void update(std::uint64_t n);
    void done();

private:
    const char* what_;
    std::uint64_t total_;
    bool on_;
    int last_ = -1;
};

// Writes all of `s` to `fd`; false (errno set) when the system refuses.
bool writeAll(int fd, std::string_view s);

// The data folder a command names (its first argument), or $HOME/Tally without one; "" when
// HOME is not set either (the caller says so, with its own command line).
std::string dataFolderArg(const Args& args);

// Opens a table and says its warnings on stderr.
Result<std::unique_ptr<dbase::Table>> openTable(const std::string& path, dbase::OpenMode mode);

std::string hexByte(unsigned v);  // "0x1A"

// The processors this process may run on (taskset and cgroups included).
unsigned usableCpus();

}  // namespace tally::tallydb
