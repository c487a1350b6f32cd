#include "shell/firstrun.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <memory>

#include "data/datafolder.h"
#include "data/datamessage.h"
#include "data/dbase/schema.h"
#include "data/folderplace.h"
#include "forms/form.h"
#include "forms/platform.h"

namespace tally::shell {

namespace {

QString questionText(const QString& folder) {
    return QStringLiteral(
               "Tallymoor keeps its fourteen tables in the data folder\n\n%1\n\n"
               "There is no such folder yet. Create it now, with empty tables?")
        .arg(QDir::toNativeSeparators(folder));
}

const QString kGoesOn = QStringLiteral("Tallymoor goes on without its tables.");

// The errno of a failure the system reported, or 0.
int systemError(const Status& s) {
    const Fault* f = s.fault();
    return f != nullptr && f->kind == Fault::Kind::System ? f->sysError : 0;
}

// A failure's cause in plain words: the system's reason, else the engine's message.
QString causeOf(const Status& s) {
    if (const int err = systemError(s); err != 0) {
        return data::systemReason(err);
    }
    return QString::fromStdString(s.message());
}

bool isFull(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// The folder itself could not be made.
QString folderFailureText(const QString& folder, const Status& failure) {
    // A file in the way, or a place the user may not write, each with the step that works.
    if (QString words = data::explainFolderPlace(data::inspectFolderPlace(folder), folder);
        !words.isNull()) {
        return words + QStringLiteral("\n\n") + kGoesOn;
    }
    const int err = systemError(failure);
    const QString step =
        isFull(err) ? QStringLiteral("Make room on the disk") : QStringLiteral("Mend the cause");
    return QStringLiteral(
               "Tallymoor could not create the data folder %1: %2.\n\n%3, then end Tallymoor "
               "and start it again and answer Yes, or create the folder with the command"
               "\n\n%4\n\n%5")
        .arg(QDir::toNativeSeparators(folder), causeOf(failure), step, data::initCommand(folder),
             kGoesOn);
}

// The folder is there but some tables are not: one sentence per cause (most often one, as a
// full disk refuses them all), the tables after it.
QString tablesFailureText(const QString& folder, const dbase::DataFolderInit& init) {
    QStringList causes;                 // in the order first met
    QMap<QString, QStringList> tables;  // cause -> table files
    int firstError = 0;
    int failed = 0;
    for (const dbase::TableInit& t : init.tables) {
        if (t.outcome != dbase::TableInit::Outcome::Failed) {
            continue;
        }
        ++failed;
        const QString cause = causeOf(t.failure);
        if (!tables.contains(cause)) {
            causes << cause;
        }
        if (firstError == 0) {
            firstError = systemError(t.failure);
        }
        tables[cause] << QFileInfo(QString::fromStdString(t.path)).fileName();
    }
    const int total = static_cast<int>(init.tables.size());
    const QString how = failed == total ? QStringLiteral("any of its fourteen tables")
                                        : QStringLiteral("%1 of its fourteen tables").arg(failed);
    QString text = QStringLiteral("The data folder %1 is there, but Tallymoor could not create %2")
                       .arg(QDir::toNativeSeparators(folder), how);
    if (causes.size() == 1) {
        text +=
            QStringLiteral(": %1.\n\nNot created: %2.")
                .arg(causes.constFirst(), tables[causes.constFirst()].join(QStringLiteral(", ")));
    } else {
        text += QLatin1Char('.');
        for (const QString& cause : causes) {
            text +=
                QStringLiteral("\n\n%1: %2.").arg(cause, tables[cause].join(QStringLiteral(", ")));
        }
    }
    const QString step = isFull(firstError)
                             ? QStringLiteral("Make room on the disk")
                             : (firstError == EACCES || firstError == EPERM || firstError == EROFS
                                    ? QStringLiteral("Give your user the right to write in %1")
                                          .arg(QDir::toNativeSeparators(folder))
                                    : QStringLiteral("Mend the cause"));
    return text + QStringLiteral(
                      "\n\n%1, then create the missing tables (those there are left alone) "
                      "with the command\n\n%2\n\nUntil then each form of a missing table "
                      "says so.")
                      .arg(step, data::initCommand(folder));
}

// Creates the folder and its tables off the GUI thread, so the windows repaint where the
// question was and show the busy pointer meanwhile; the owner takes no input until done.
dbase::DataFolderInit createTables(QWidget* owner, const QString& folder) {
    auto* form = qobject_cast<forms::Form*>(owner);
    const bool wasEnabled = form != nullptr && form->isEnabled();
    if (form != nullptr) {
        form->setMousePointer(forms::kPointerHourglass);
        form->setFormEnabled(false);
    }
    dbase::DataFolderInit init;
    const std::string path = folder.toStdString();
    std::unique_ptr<QThread> worker(
        QThread::create([&init, &path] { init = dbase::initDataFolder(path); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished()) {
        loop.exec();
    }
    // Also when the program is being ended meanwhile: the tables are made whole first.
    worker->wait();
    if (form != nullptr) {
        form->setFormEnabled(wasEnabled);
        form->setMousePointer(forms::kPointerDefault);
    }
    return init;
}

}  // namespace

void offerToCreateDataFolder(QWidget* owner) {
    const QString folder = data::dataFolder();
    auto& platform = forms::Platform::instance();
    const data::FolderPlace place = data::inspectFolderPlace(folder);
    switch (place.kind) {
        case data::FolderPlace::Kind::Folder:
            return;
        case data::FolderPlace::Kind::NotAFolder:
        case data::FolderPlace::Kind::CannotCreate:
        case data::FolderPlace::Kind::ShareNotMounted:
            // Yes could not work: say why, and what does.
            platform.messageBox(
                owner, data::explainFolderPlace(place, folder) + QStringLiteral("\n\n") + kGoesOn,
                forms::kMbInformation, kFirstRunTitle);
            return;
        case data::FolderPlace::Kind::Missing:
            break;
    }
    if (!platform.question(owner, questionText(folder), kFirstRunTitle, true)) {
        return;
    }
    // Tables another program made meanwhile are left as they are.
    const dbase::DataFolderInit init = createTables(owner, folder);
    if (init.status()) {
        return;
    }
    platform.messageBox(
        owner,
        !init.folder ? folderFailureText(folder, init.folder) : tablesFailureText(folder, init),
        forms::kMbInformation, kFirstRunTitle);
}

}  // namespace tally::shell
