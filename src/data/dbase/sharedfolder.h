// Whether a data folder that is missing stands on a file server that is not mounted: then it
// must not be created, or the office's data would split into a local copy that nobody else
// sees. The program's first run and `tallydb init` ask the same function.
#pragma once

#include <string>

namespace tally::dbase {

// Why `folder` is a share that is not mounted, or "" when it is not one. The rule, for what
// the folder's path leads to:
// - a symbolic link on the way (the folder itself, or a folder above it) whose target is
//   missing: `~/Tally` a link to /srv/business/Tally while /srv/business is not mounted;
// - the folder, or the nearest folder above it that exists, at or under a mount point that
//   `fstab` (normally /etc/fstab) lists and /proc/self/mountinfo does not show mounted: an
//   empty mount point, or a folder someone made inside one.
// A folder that is there and is no such mount point is no share that is not mounted, nor is
// a plain missing folder on a local disk.
std::string shareNotMounted(const std::string& folder, const std::string& fstab = "/etc/fstab",
                            const std::string& mountinfo = "/proc/self/mountinfo");

}  // namespace tally::dbase
