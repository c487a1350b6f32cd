#include "shell/firstrun.h"

#include <QDir>
#include <QFileInfo>

#include "data/datafolder.h"
#include "data/datamessage.h"
#include "data/dbase/schema.h"
#include "data/dbase/sharedfolder.h"
#include "forms/platform.h"

namespace tally::shell {

namespace {

QString questionText(const QString& folder) {
    return QStringLiteral(
               "Tallymoor keeps its fourteen tables in the data folder\n\n%1\n\n"
               "There is no such folder yet. Create it now, with empty tables?")
        .arg(folder);
}

QString failureText(const QString& folder, const dbase::DataFolderInit& init) {
    const QString cause = QString::fromStdString(init.status().message());
    const QString command = data::initCommand(folder);
    if (!init.folder) {
        return QStringLiteral(
                   "Tallymoor could not create the data folder %1:\n\n%2\n\n"
                   "Tallymoor goes on without its tables. Mend the cause (the right "
                   "to write there, free space), then start Tallymoor again, or "
                   "create the folder with the command\n\n%3")
            .arg(folder, cause, command);
    }
    return QStringLiteral(
               "Tallymoor created the data folder %1, but not all of its tables:\n\n"
               "%2\n\nTallymoor goes on without them. Mend the cause (free space, "
               "the right to write there), then create the missing tables with the "
               "command\n\n%3")
        .arg(folder, cause, command);
}

QString notMountedText(const QString& folder, const QString& why) {
    return QStringLiteral(
               "Tallymoor keeps its fourteen tables in the data folder\n%1\n"
               "The shared folder is not there (is the share mounted?): %2.\n\n"
               "Mount the share, or ask whoever looks after the file server, then start "
               "Tallymoor again. Tallymoor does not create the folder here, where the "
               "others would not see what you type.")
        .arg(folder, why);
}

}  // namespace

void offerToCreateDataFolder(QWidget* owner) {
    const QString folder = QDir::toNativeSeparators(data::dataFolder());
    auto& platform = forms::Platform::instance();
    // A share that is not mounted is never created here: the office's records would split
    // into a copy on this computer alone.
    if (const std::string share = dbase::shareNotMounted(data::dataFolder().toStdString());
        !share.empty()) {
        platform.messageBox(owner, notMountedText(folder, QString::fromStdString(share)),
                            forms::kMbInformation, kFirstRunTitle);
        return;
    }
    if (QFileInfo(folder).isDir()) {
        return;
    }
    if (!platform.question(owner, questionText(folder), kFirstRunTitle, true)) {
        return;
    }
    // Tables another program made meanwhile are left as they are.
    const dbase::DataFolderInit init = dbase::initDataFolder(data::dataFolder().toStdString());
    if (!init.status()) {
        platform.messageBox(owner, failureText(folder, init), forms::kMbInformation,
                            kFirstRunTitle);
    }
}

}  // namespace tally::shell
