// An Env that simulates a power cut: what a disk would hold if the power went out after the
// k-th change an operation makes to its files.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/dbase/env.h"

namespace tally::testsupport {

// Passes every call through to the system's files and records, for the files and folders
// under one folder (the root), what a disk holds of them: a file's content as it was when it
// was last synced (fsync or fdatasync: its data and its size), a folder's entries as they were
// when it was last synced (fsync of the folder: the names created, linked, renamed and
// removed in it). Everything done since, and not yet synced, may be lost with the power.
//
// cutAfter(k) lets the power go out after the k-th change: from then on every change fails
// with EIO, as nothing reaches the disk any more, and the operation under test fails as it
// does on a dead disk. writeImage() then builds the files as the disk holds them: the synced
// state, with none, all, or one of the changes that were not synced (a disk may have written
// any of them, in any order, before the power went).
//
// Changes are: pwrite, ftruncate, fsync, fdatasync, creating a file (open with O_CREAT,
// mkstemp), link, rename, unlink, mkdir. Reads and locks pass through untouched. The test must
// make all its changes under the root through this Env; what is there at start() counts as on
// the disk.
class PowerLossEnv : public dbase::EnvWrapper {
public:
    // The landings writeImage() knows besides the index of one unsynced change.
    static constexpr int kNone = -1;  // no unsynced change reached the disk
    static constexpr int kAll = -2;   // every one did (as when only the program was killed)

    // `root`: an absolute path of a folder.
    explicit PowerLossEnv(std::string root);

    // What is under the root now is on the disk; changes are counted from 0; the power is on.
    void start();
    // The power goes out after `k` changes since start(); negative: it stays on.
    void cutAfter(int k);
    int changes() const { return changes_; }
    // A change was refused because the power had gone.
    bool powerWentOut() const { return refused_; }
    // The changes made but not yet on the disk, one line each, in the order they were made.
    std::vector<std::string> unsynced() const;
    // kNone, kAll, and when more than one change is unsynced each one alone.
    std::vector<int> landings() const;
    std::string describeLanding(int landing) const;

    // Writes the tree under the root, as the disk holds it after the cut with the unsynced
    // changes `landing` names, into the folder `into` (created; it must not exist). False with
    // errno set when that fails.
    bool writeImage(const std::string& into, int landing) const;

    int open(const std::string& path, int flags, mode_t mode = 0) override;
    int mkstemp(std::string& pathTemplate) override;
    ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t offset) override;
    int ftruncate(int fd, off_t length) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int link(const std::string& from, const std::string& to) override;
    int rename(const std::string& from, const std::string& to, unsigned flags = 0) override;
    int unlink(const std::string& path) override;
    int mkdir(const std::string& path, mode_t mode) override;

private:
    struct Node {
        bool folder = false;
        std::string label;                   // where it was first seen, below the root
        std::string content;                 // a file's bytes, as on the disk
        std::map<std::string, int> entries;  // a folder's names, as on the disk
    };
    struct Change {
        enum class Kind { Write, Truncate, Link, Unlink, Rename };
        Kind kind = Kind::Write;
        int node = -1;  // the file written or cut; the folder whose entries change
        off_t at = 0;   // Write: where; Truncate: the new length
        std::string bytes;
        std::string name;  // Link, Unlink; Rename: the old name
        std::string to;    // Rename: the new name
        int target = -1;   // Link, Rename: the file or folder named
    };

    bool admit();  // counts a change; false (errno EIO) once the power has gone
    int nodeOf(const struct stat& st) const;
    int nodeOfFd(int fd) const;
    int nodeOfPath(const std::string& path) const;
    int addNode(bool folder, const struct stat& st, const std::string& path);
    void scan(int folder, const std::string& path);
    void record(Change c);
    // Records a new entry in `folder` that names `target`, called as the last part of `path`.
    void recordLink(int folder, const std::string& path, int target);
    void sync(int node);
    // fsync and fdatasync alike (`call` makes the real one): once it succeeds, what was
    // written to the file or the folder is kept.
    template <typename Call>
    int syncCall(int fd, Call call);
    static void apply(std::vector<Node>& nodes, const Change& c);
    bool materialize(const std::vector<Node>& nodes, int folder, const std::string& path,
                     int depth) const;
    std::string describe(const Change& c) const;

    std::string root_;
    std::vector<Node> nodes_;
    std::map<std::pair<dev_t, ino_t>, int> ids_;
    std::vector<Change> pending_;
    int changes_ = 0;
    int cutAt_ = -1;
    bool refused_ = false;
};

}  // namespace tally::testsupport
