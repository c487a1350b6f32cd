// What stands where the data folder should be: a folder, nothing (so it can be made), a file in
// the way, nothing in a place the user may not write, or a file server's share that is not
// mounted (dbase::shareNotMounted, which `tallydb init` asks too). The first run asks to create the
// folder only where that can work, and a form that finds no folder tells the real cause.
#pragma once

#include <QString>

namespace tally::data {

struct FolderPlace {
    enum class Kind {
        Folder,           // a folder is there (it may still lack tables)
        Missing,          // nothing is there, and the folder can be made
        NotAFolder,       // `blocker`, the folder's own path or a folder above it, is a file
        CannotCreate,     // nothing is there, and `parent` (the nearest folder above) refuses it
        ShareNotMounted,  // the folder lies on a share that is not mounted: `share` says why;
                          // never created here, or the office's data would split
    };
    Kind kind = Kind::Missing;
    QString blocker;          // NotAFolder
    QString parent;           // CannotCreate
    int sysError = 0;         // CannotCreate: why `parent` cannot be written (an errno value)
    bool ownsParent = false;  // CannotCreate: the user owns `parent`, so may give the right
    QString share;            // ShareNotMounted: the link or mount point that is missing
};

// Looks at `folder` and the folders above it as the user running the program.
FolderPlace inspectFolderPlace(const QString& folder);

}  // namespace tally::data
