/*
 * Decides whether a folder's path leads to a file share that is not mounted, and words the reason.
 * The walk goes up from the folder to the nearest path that exists, and a dangling link met on the
 * way ends it with a reason. The path found is then made canonical and compared with the mount
 * points of fstab that mountinfo does not list. An empty result means that no such share was
 * found.
 */
#include "data/dbase/sharedfolder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace tally::dbase {

namespace {

// fstab and mountinfo write a space in a path as \040 (and tab, newline, backslash likewise).
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs three octal digits after the backslash: "\040" is 32, a space. Anything else is
        // copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Field `k` (0-based) of each line that is not a comment.
std::vector<std::string> column(const std::string& file, std::size_t k) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;)
            w.push_back(x);
        // The line is split while spaces in paths are still escaped, so the field is unescaped
        // only now; the other way round, a path with a space would fall into two fields.
        if (w.size() > k && w[0][0] != '#')
            out.push_back(unescape(w[k]));
    }
    return out;
}

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

bool atOrUnder(const std::string& path, const std::string& dir) {
    if (dir == "/")
        return true;
    // The slash test keeps /srv/business2 from counting as under /srv/business.
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           path[dir.size()] == '/');
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string shareNotMounted(const std::string& folder, const std::string& fstab,
                            const std::string& mountinfo) {
    if (folder.empty())
        return {};
    // Up from the folder to the nearest path that exists; a dangling link on the way is a
    // share whose target is not there.
    std::string at = folder;
    // Without this, a link written as "Tally/" would be followed by lstat and not be seen as a
    // link.
    while (at.size() > 1 && at.back() == '/')
        at.pop_back();
    struct stat st {};
    for (;;) {
        if (::stat(at.c_str(), &st) == 0)
            break;
        struct stat link {};
        if (::lstat(at.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char target[PATH_MAX] = {};
            // readlink adds no terminating NUL, so the text is built from the length n.
            const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
            return at + " is a link to " +
                   (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?") +
                   ", which is not there";
        }
        const std::string up = parentOf(at);
        // parentOf() returns "/" and "." unchanged, which ends the climb.
        if (up == at)
            return {};
        at = up;
    }
    const std::string real = canonical(at);
    std::set<std::string> mounted;
    for (const auto& m : column(mountinfo, 4))
        mounted.insert(m);
    for (const auto& point : column(fstab, 1)) {
        // Entries such as swap have no absolute path as mount point, and "/" would take in every
        // folder.
        if (point.empty() || point[0] != '/' || point == "/" || mounted.count(point))
            continue;
        if (atOrUnder(real, canonical(point)))
            return point + " is a mount point in " + fstab + " that is not mounted";
    }
    return {};
}

}  // namespace tally::dbase
