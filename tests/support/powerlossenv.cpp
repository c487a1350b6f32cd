/*
 * Runs file operations for real while keeping a model of the disk beside them: nodes_ holds what
 * has been synced, pending_ the later changes in the order they were made. A changing call first
 * asks admit(), then does the real operation, then queues a Change if it succeeded; a successful
 * sync moves the changes of that one node from pending_ into nodes_. Nodes are found by device and
 * inode, so descriptors, paths and hard links lead to the same one. writeImage() replays the
 * chosen pending changes on a copy of nodes_ and writes the result out as real files.
 */
#include "support/powerlossenv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tally::testsupport {

namespace {

// "/r/x/f" gives "/r/x", "/f" gives "/", and a bare "f" gives ".", so the result can always be
// passed to stat().
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// False when opening or reading fails; `out` may then hold the part read so far. An interrupted
// read is tried again.
bool readWhole(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool writeWhole(const std::string& path, const std::string& bytes) {
    // O_EXCL makes a file already there an error, so an image never mixes with older content.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    // write() may take fewer bytes than asked, so it goes on from where the last call stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The result of close() counts too, as some file systems report a failed write only there.
    return ::close(fd) == 0;
}

}  // namespace

PowerLossEnv::PowerLossEnv(std::string root) : root_(std::move(root)) {
    start();
}

// Also resets cutAt_, so cutAfter() has to be called after start(), not before.
void PowerLossEnv::start() {
    nodes_.clear();
    ids_.clear();
    pending_.clear();
    changes_ = 0;
    cutAt_ = -1;
    refused_ = false;
    struct stat st {};
    // The root is added first and so gets index 0, where writeImage() begins. If it is not a
    // folder, nodes_ stays empty and no change is recorded.
    if (::stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        scan(addNode(true, st, root_), root_);
}

// Fills nodes_ directly, past pending_, because what is found here counts as synced.
void PowerLossEnv::scan(int folder, const std::string& path) {
    std::vector<std::string> names;
    if (EnvWrapper::listDir(path, names) != 0)
        return;
    for (const auto& name : names) {
        const std::string p = path + "/" + name;
        struct stat st {};
        // lstat() does not follow symbolic links; they end in the last branch below and stay out
        // of the model.
        if (::lstat(p.c_str(), &st) != 0)
            continue;
        int id = nodeOf(st);
        if (S_ISDIR(st.st_mode)) {
            id = addNode(true, st, p);
            scan(id, p);
        } else if (S_ISREG(st.st_mode)) {
            // A second hard link to a file finds the node made for the first, so both names share
            // one content, read once.
            if (id < 0) {
                id = addNode(false, st, p);
                readWhole(p, nodes_[static_cast<std::size_t>(id)].content);
            }
        } else {
            continue;
        }
        // Indexed afresh for each name: addNode() and the nested scan() can grow nodes_ and move
        // its elements, so a reference held across them would dangle.
        nodes_[static_cast<std::size_t>(folder)].entries[name] = id;
    }
}

void PowerLossEnv::cutAfter(int k) {
    cutAt_ = k;
}

// With cutAfter(2), the first two changes pass and the third is refused, changes_ staying at 2;
// cutAfter(0) refuses the first. The count goes up before the real call, so one that the system
// then fails is counted as well.
bool PowerLossEnv::admit() {
    if (cutAt_ >= 0 && changes_ >= cutAt_) {
        refused_ = true;
        errno = EIO;
        return false;
    }
    ++changes_;
    return true;
}

int PowerLossEnv::nodeOf(const struct stat& st) const {
    const auto it = ids_.find({st.st_dev, st.st_ino});
    return it == ids_.end() ? -1 : it->second;
}

int PowerLossEnv::nodeOfFd(int fd) const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? nodeOf(st) : -1;
}

int PowerLossEnv::nodeOfPath(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? nodeOf(st) : -1;
}

// For the root "/r", the path "/r/a/b" gets the label "a/b". Nodes are never removed, since
// entries and pending changes refer to them by index. Overwriting the ids_ entry matters when the
// system reuses the inode number of a deleted file: the number then leads to the new node.
int PowerLossEnv::addNode(bool folder, const struct stat& st, const std::string& path) {
    Node n;
    n.folder = folder;
    n.label = path.size() > root_.size() ? path.substr(root_.size() + 1) : std::string(".");
    nodes_.push_back(std::move(n));
    const int id = static_cast<int>(nodes_.size()) - 1;
    ids_[{st.st_dev, st.st_ino}] = id;
    return id;
}

// Changes to files or folders outside the model have node -1 and are dropped here, so everything
// in pending_ has a valid index.
void PowerLossEnv::record(Change c) {
    if (c.node >= 0)
        pending_.push_back(std::move(c));
}

// Settles this node's changes in their order and keeps the order of the rest. Syncing a new file
// therefore saves its bytes but not its name: until its folder is synced too, an image made with
// kNone lacks the file.
void PowerLossEnv::sync(int node) {
    if (node < 0)
        return;
    std::vector<Change> rest;
    for (auto& c : pending_) {
        if (c.node == node)
            apply(nodes_, c);
        else
            rest.push_back(std::move(c));
    }
    pending_ = std::move(rest);
}

// Takes the nodes as an argument because sync() applies changes to nodes_ itself, writeImage() to
// a copy.
void PowerLossEnv::apply(std::vector<Node>& nodes, const Change& c) {
    Node& n = nodes[static_cast<std::size_t>(c.node)];
    const auto at = static_cast<std::size_t>(c.at);
    switch (c.kind) {
        case Change::Kind::Write:
            // A write beyond the end fills the gap with zeros: 4 bytes at 20 in a 10-byte file
            // give 24 bytes, 10 to 19 being zero. This also happens when a write lands without the
            // earlier one that filled the gap.
            if (n.content.size() < at + c.bytes.size())
                n.content.resize(at + c.bytes.size(), '\0');
            n.content.replace(at, c.bytes.size(), c.bytes);
            break;
        case Change::Kind::Truncate:
            n.content.resize(at, '\0');
            break;
        case Change::Kind::Link:
            n.entries[c.name] = c.target;
            break;
        case Change::Kind::Unlink:
            n.entries.erase(c.name);
            break;
        case Change::Kind::Rename:
            n.entries.erase(c.name);
            n.entries[c.to] = c.target;
            break;
    }
}

void PowerLossEnv::recordLink(int folder, const std::string& path, int target) {
    Change c;
    c.kind = Change::Kind::Link;
    c.node = folder;
    c.name = nameOf(path);
    c.target = target;
    record(std::move(c));
}

int PowerLossEnv::open(const std::string& path, int flags, mode_t mode) {
    struct stat before {};
    // Has to be asked before the real open, after which a new file and an old one look alike.
    // Opening an existing file without emptying it is no change and still works after the cut.
    const bool existed = ::stat(path.c_str(), &before) == 0;
    const bool creates = (flags & O_CREAT) != 0 && !existed;
    const bool empties = (flags & O_TRUNC) != 0 && existed && (flags & O_ACCMODE) != O_RDONLY;
    if ((creates || empties) && !admit())
        return -1;
    const int fd = EnvWrapper::open(path, flags, mode);
    if (fd < 0)
        return fd;
    if (creates) {
        const int folder = nodeOfPath(folderOf(path));
        struct stat st {};
        // The new node is empty and no synced folder names it yet; only the pending Link can make
        // it appear in an image.
        if (folder >= 0 && ::fstat(fd, &st) == 0)
            recordLink(folder, path, addNode(false, st, path));
    } else if (empties) {
        // `at` keeps its default 0, the new length.
        Change c;
        c.kind = Change::Kind::Truncate;
        c.node = nodeOfFd(fd);
        record(std::move(c));
    }
    return fd;
}

int PowerLossEnv::mkstemp(std::string& pathTemplate) {
    if (!admit())
        return -1;
    const int fd = EnvWrapper::mkstemp(pathTemplate);
    struct stat st {};
    // Looked up after the call, when pathTemplate holds the name actually chosen.
    const int folder = nodeOfPath(folderOf(pathTemplate));
    if (fd >= 0 && folder >= 0 && ::fstat(fd, &st) == 0)
        recordLink(folder, pathTemplate, addNode(false, st, pathTemplate));
    return fd;
}

ssize_t PowerLossEnv::pwrite(int fd, const void* buf, std::size_t n, off_t offset) {
    if (!admit())
        return -1;
    const ssize_t r = EnvWrapper::pwrite(fd, buf, n, offset);
    if (r > 0) {
        Change c;
        c.kind = Change::Kind::Write;
        c.node = nodeOfFd(fd);
        c.at = offset;
        // Copies only the r bytes really written, which can be fewer than n; the caller may reuse
        // its buffer at once.
        c.bytes.assign(static_cast<const char*>(buf), static_cast<std::size_t>(r));
        record(std::move(c));
    }
    return r;
}

int PowerLossEnv::ftruncate(int fd, off_t length) {
    if (!admit())
        return -1;
    const int r = EnvWrapper::ftruncate(fd, length);
    if (r == 0) {
        Change c;
        c.kind = Change::Kind::Truncate;
        c.node = nodeOfFd(fd);
        c.at = length;
        record(std::move(c));
    }
    return r;
}

template <typename Call>
int PowerLossEnv::syncCall(int fd, Call call) {
    // A sync is counted like any other change, so the cut can fall right before it; what it would
    // have saved then stays pending.
    if (!admit())
        return -1;
    const int r = call();
    if (r == 0)
        sync(nodeOfFd(fd));
    return r;
}

int PowerLossEnv::fsync(int fd) {
    return syncCall(fd, [&] { return EnvWrapper::fsync(fd); });
}

int PowerLossEnv::fdatasync(int fd) {
    return syncCall(fd, [&] { return EnvWrapper::fdatasync(fd); });
}

int PowerLossEnv::link(const std::string& from, const std::string& to) {
    if (!admit())
        return -1;
    const int target = nodeOfPath(from);
    const int folder = nodeOfPath(folderOf(to));
    const int r = EnvWrapper::link(from, to);
    if (r == 0 && target >= 0)
        recordLink(folder, to, target);
    return r;
}

int PowerLossEnv::rename(const std::string& from, const std::string& to, unsigned flags) {
    if (!admit())
        return -1;
    // Looked up before the call, because afterwards `from` no longer leads to the file.
    const int target = nodeOfPath(from);
    const int fromFolder = nodeOfPath(folderOf(from));
    const int toFolder = nodeOfPath(folderOf(to));
    const int r = EnvWrapper::rename(from, to, flags);
    if (r != 0 || target < 0)
        return r;
    Change c;
    c.target = target;
    if (fromFolder == toFolder) {
        // One entry changes its name, all at once.
        c.kind = Change::Kind::Rename;
        c.node = fromFolder;
        c.name = nameOf(from);
        c.to = nameOf(to);
        record(std::move(c));
        return r;
    }
    // Between two folders the move is two changes, each settled by the sync of its own folder.
    // After a cut the file may thus be found under both names, or under neither.
    c.kind = Change::Kind::Link;
    c.node = toFolder;
    c.name = nameOf(to);
    record(c);
    c.kind = Change::Kind::Unlink;
    c.node = fromFolder;
    c.name = nameOf(from);
    record(std::move(c));
    return r;
}

int PowerLossEnv::unlink(const std::string& path) {
    if (!admit())
        return -1;
    // Only the folder's entry is affected; the file's node keeps its content, so an image in which
    // the removal did not land still shows the file whole.
    const int folder = nodeOfPath(folderOf(path));
    const int r = EnvWrapper::unlink(path);
    if (r == 0) {
        Change c;
        c.kind = Change::Kind::Unlink;
        c.node = folder;
        c.name = nameOf(path);
        record(std::move(c));
    }
    return r;
}

int PowerLossEnv::mkdir(const std::string& path, mode_t mode) {
    if (!admit())
        return -1;
    const int r = EnvWrapper::mkdir(path, mode);
    struct stat st {};
    const int folder = nodeOfPath(folderOf(path));
    if (r == 0 && folder >= 0 && ::stat(path.c_str(), &st) == 0)
        recordLink(folder, path, addNode(true, st, path));
    return r;
}

std::string PowerLossEnv::describe(const Change& c) const {
    const std::string& label = nodes_[static_cast<std::size_t>(c.node)].label;
    switch (c.kind) {
        case Change::Kind::Write:
            return "write of " + std::to_string(c.bytes.size()) + " bytes at " +
                   std::to_string(c.at) + " of " + label;
        case Change::Kind::Truncate:
            return "cut of " + label + " to " + std::to_string(c.at) + " bytes";
        case Change::Kind::Link:
            return "entry " + c.name + " in " + label;
        case Change::Kind::Unlink:
            return "removal of " + c.name + " from " + label;
        case Change::Kind::Rename:
            return "rename of " + c.name + " to " + c.to + " in " + label;
    }
    return {};
}

std::vector<std::string> PowerLossEnv::unsynced() const {
    std::vector<std::string> out;
    for (const auto& c : pending_)
        out.push_back(describe(c));
    return out;
}

// Three pending changes give kNone, kAll, 0, 1, 2. A single one gives just kNone and kAll, as
// landing alone would be the same as kAll.
std::vector<int> PowerLossEnv::landings() const {
    std::vector<int> out{kNone};
    if (pending_.empty())
        return out;
    out.push_back(kAll);
    if (pending_.size() > 1)
        for (std::size_t i = 0; i < pending_.size(); ++i)
            out.push_back(static_cast<int>(i));
    return out;
}

// An index counts into pending_ as it is now; a later sync() or start() shifts or clears it.
std::string PowerLossEnv::describeLanding(int landing) const {
    if (landing == kNone)
        return "none of the unsynced changes on the disk";
    if (landing == kAll)
        return "every unsynced change on the disk";
    return "only the " + describe(pending_[static_cast<std::size_t>(landing)]) + " on the disk";
}

bool PowerLossEnv::writeImage(const std::string& into, int landing) const {
    // Working on a copy leaves the model as it was, so one cut can be written out once for each
    // landing. kNone matches no index, so nothing is applied.
    std::vector<Node> nodes = nodes_;
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (landing == kAll || static_cast<int>(i) == landing)
            apply(nodes, pending_[i]);
    if (nodes.empty())
        return true;
    // The system's mkdir() is called directly: building an image is not counted as a change and
    // works although the power is out.
    if (::mkdir(into.c_str(), 0755) != 0)
        return false;
    return materialize(nodes, 0, into, 0);
}

bool PowerLossEnv::materialize(const std::vector<Node>& nodes, int folder, const std::string& path,
                               int depth) const {
    // Folders can name each other in a loop when only some moves landed: take b out of a, then put
    // a into b, and lose the removal of b from a. The limit ends the descent with ELOOP.
    if (depth > 32) {
        errno = ELOOP;
        return false;
    }
    for (const auto& [name, id] : nodes[static_cast<std::size_t>(folder)].entries) {
        const Node& n = nodes[static_cast<std::size_t>(id)];
        const std::string p = path + "/" + name;
        if (n.folder) {
            // A file with several names is written once for each, as separate files with equal
            // content.
            if (::mkdir(p.c_str(), 0755) != 0 || !materialize(nodes, id, p, depth + 1))
                return false;
        } else if (!writeWhole(p, n.content)) {
            return false;
        }
    }
    return true;
}

}  // namespace tally::testsupport
