/*
 * Finds what stands at a path by asking the system about the path itself and then about each
 * folder above it, until one exists. The share check comes first and ends the search on its own.
 */
#include "data/folderplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "data/dbase/sharedfolder.h"

namespace tally::data {

FolderPlace inspectFolderPlace(const QString& folder) {
    FolderPlace place;
    if (const std::string share = dbase::shareNotMounted(QFile::encodeName(folder).toStdString());
        !share.empty()) {
        place.kind = FolderPlace::Kind::ShareNotMounted;
        place.share = QFile::decodeName(QByteArray::fromStdString(share));
        return place;
    }
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    bool itself = true;
    for (;;) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            // With a file at /a/f and /a/f/x asked for, stat on x fails, and the next round finds
            // f and names it as the blocker.
            if (!S_ISDIR(st.st_mode)) {
                place.kind = FolderPlace::Kind::NotAFolder;
                place.blocker = path;
            } else if (itself) {
                place.kind = FolderPlace::Kind::Folder;
            } else if (::access(native.constData(), W_OK | X_OK) != 0) {
                place.kind = FolderPlace::Kind::CannotCreate;
                place.parent = path;
                place.sysError = errno;
                place.ownsParent = st.st_uid == ::geteuid();
            }
            return place;
        }
        // Missing (ENOENT), or a file above it (ENOTDIR): look one folder up.
        const QString up = QFileInfo(path).path();
        // The root is its own parent, so the climb ends here with the kind still Missing.
        if (up == path) {
            return place;
        }
        path = up;
        itself = false;
    }
}

}  // namespace tally::data
