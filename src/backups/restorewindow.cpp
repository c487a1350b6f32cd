/*
 * Lists the backups of the data folder and puts the folder back as the chosen one holds it.
 * reload() fills backups_ and the list in the same order, so that a row number serves as an index
 * into both; showChosen() and restoreChosen() depend on that. A restore runs in a fixed order:
 * ask, store the edited records, close all tables, restore on a worker thread, reopen the tables,
 * reload the list, tell the outcome.
 */
#include "backups/restorewindow.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "backups/backgroundwork.h"
#include "backups/backupwords.h"
#include "binding/alltables.h"
#include "binding/events.h"
#include "data/datafolder.h"
#include "forms/keys.h"
#include "forms/platform.h"

namespace tally::backups {

namespace {

QString native(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

// "Vendors.dbf 40, checking.dbf 1,200 (3 deleted), ..." for the tables that hold records.
QString tablesText(const dbase::Backup& b) {
    const QLocale locale;
    QStringList parts;
    for (const dbase::BackupTable& t : b.tables) {
        // A negative count marks a table whose records were not counted; it is named all the same,
        // while a table with neither live nor deleted records is left out. One with 0 live and 2
        // deleted reads "0 (2 deleted)".
        if (t.live < 0) {
            parts << QStringLiteral("%1 (not counted)").arg(QString::fromStdString(t.file));
        } else if (t.live > 0 || t.deleted > 0) {
            QString part = QStringLiteral("%1 %2").arg(QString::fromStdString(t.file),
                                                       locale.toString(qlonglong(t.live)));
            if (t.deleted > 0) {
                part += QStringLiteral(" (%1 deleted)").arg(locale.toString(qlonglong(t.deleted)));
            }
            parts << part;
        }
    }
    return parts.isEmpty()
               ? QStringLiteral("Its tables hold no records.")
               : QStringLiteral("Records: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

}  // namespace

// The folder is read once, so the window goes on with the one it was opened for.
RestoreWindow::RestoreWindow(QWidget* owner) : QDialog(owner), folder_(data::dataFolder()) {
    setObjectName(QStringLiteral("dlgRestore"));
    setWindowTitle(kRestoreTitle);
    setAccessibleName(kRestoreTitle);
    setWindowModality(Qt::ApplicationModal);
    // Closing deletes the window, so a pointer from openRestoreWindow() must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    forms::setHelpSection(this, QStringLiteral("backups"));

    intro_ = new QLabel(this);
    intro_->setObjectName(QStringLiteral("lblRestoreIntro"));
    intro_->setWordWrap(true);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lstBackups"));
    list_->setAccessibleName(QStringLiteral("Backups"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("Made"), QStringLiteral("Kind"),
                            QStringLiteral("Records"), QStringLiteral("Size")});
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A tree stretches its last column by default; turned off, so that only Made takes the spare
    // width.
    list_->header()->setStretchLastSection(false);
    tables_ = new QLabel(this);
    tables_->setObjectName(QStringLiteral("lblBackupTables"));
    tables_->setWordWrap(true);
    restore_ = new QPushButton(QStringLiteral("&Restore"), this);
    restore_->setObjectName(QStringLiteral("cmdRestore"));
    restore_->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cmdRestoreClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(restore_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro_);
    layout->addWidget(list_, 1);
    layout->addWidget(tables_);
    layout->addLayout(buttons);
    resize(620, 380);

    connect(list_, &QTreeWidget::currentItemChanged, this, &RestoreWindow::showChosen);
    connect(list_, &QTreeWidget::itemActivated, this, &RestoreWindow::restoreChosen);
    connect(restore_, &QPushButton::clicked, this, &RestoreWindow::restoreChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Last, because it writes to the labels, the list and the button made above.
    reload();
}

// Also runs after a restore, since that adds a backup. The rows are rebuilt from the disk, so the
// selection goes back to the first one and references into backups_ no longer hold.
void RestoreWindow::reload() {
    const std::string backups = dbase::backupsFolderOf(folder_.toStdString());
    auto listed = dbase::listBackups(backups);
    backups_ = listed ? std::move(*listed) : std::vector<dbase::Backup>();
    list_->clear();
    const QLocale locale;
    for (const dbase::Backup& b : backups_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, madeText(b));
        item->setText(1, kindText(b.kind));
        item->setText(2, locale.toString(static_cast<qlonglong>(b.liveRecords())));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(3, locale.formattedDataSize(qint64(b.bytes), 1, QLocale::DataSizeSIFormat));
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, native(b.path));
    }
    // A failed listing leaves backups_ empty too, so it is tested first; otherwise the user would
    // be told that there are no backups.
    if (!listed) {
        intro_->setText(QStringLiteral("The backups in %1 cannot be read: %2")
                            .arg(native(backups), failureText(listed.status())));
    } else if (backups_.empty()) {
        intro_->setText(QStringLiteral("There are no backups of %1 in %2 yet. File \u203A Back "
                                       "Up Now makes one.")
                            .arg(QDir::toNativeSeparators(folder_), native(backups)));
    } else {
        intro_->setText(QStringLiteral("Choose the backup to put the data folder %1 back as it "
                                       "was then. The folder as it is now is backed up first, "
                                       "so that a restore can itself be undone.")
                            .arg(QDir::toNativeSeparators(folder_)));
    }
    restore_->setEnabled(!backups_.empty());
    if (!backups_.empty()) {
        list_->setCurrentItem(list_->topLevelItem(0));
    }
    // setCurrentItem() already leads here through the signal, but an empty list sets no current
    // item, and the text of an earlier choice must go.
    showChosen();
}

// The row is -1 when nothing is current, and the label is then cleared.
void RestoreWindow::showChosen() {
    const int row =
        list_->currentItem() != nullptr ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    tables_->setText(row >= 0 ? tablesText(backups_[static_cast<std::size_t>(row)]) : QString());
}

void RestoreWindow::restoreChosen() {
    const int row =
        list_->currentItem() != nullptr ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (row < 0) {
        return;
    }
    // A copy, because reload() replaces backups_ before the closing message names this backup.
    const dbase::Backup chosen = backups_[static_cast<std::size_t>(row)];
    // The keyboard back in this window once the question or message is gone.
    const auto refocus = qScopeGuard([this] {
        activateWindow();
        list_->setFocus(Qt::OtherFocusReason);
    });
    auto& platform = forms::Platform::instance();
    const QString folder = QDir::toNativeSeparators(folder_);
    // The three texts go in by one arg() call, which does not look for places in what it has
    // inserted, so a folder name containing "%2" stays as it is.
    if (!platform.question(
            this,
            QStringLiteral("Put the data folder %1 back as it was on %2?\n\nIt held %3 then. "
                           "The folder as it is now is backed up first, as a backup \"before "
                           "restore\".")
                .arg(folder, madeText(chosen), sizeText(chosen)),
            kRestoreTitle, false)) {
        return;
    }
    // What is typed on a form is stored first, so that it is in the backup made before.
    if (!data::storeAllPendingRecords()) {
        return;
    }
    // Handles left open would go on reading the files as they were. The returns above leave the
    // tables open; from here the code must run through to reopenTables(), or the forms would stay
    // without their records.
    const auto closed = data::closeAllTables();
    Result<dbase::RestoreResult> restored = Status::internal("not restored");
    const std::string path = folder_.toStdString();
    // The Cancel answer is dropped, since restored tells whether the restore went through.
    runWithProgress(this, QStringLiteral("Restoring"),
                    [&](const dbase::BackupProgressFn& progress) {
                        dbase::RestoreOptions options;
                        options.progress = progress;
                        restored = dbase::restoreBackup(chosen.path, path, options);
                    });
    // Done on failure as well as success, since the tables were closed either way. A control
    // destroyed meanwhile is null in the list and is skipped.
    data::reopenTables(closed);
    reload();
    if (!restored) {
        platform.messageBox(this,
                            QStringLiteral("The data folder %1 was not restored; nothing in it "
                                           "was changed.\n\n")
                                    .arg(folder) +
                                failureText(restored.status()),
                            forms::kMbInformation, kRestoreTitle);
        return;
    }
    platform.messageBox(
        this,
        QStringLiteral("The data folder %1 now holds what it held on %2.\n\nWhat it held before "
                       "is in the backup \"%3\"; restore that to undo this.")
            .arg(folder, madeText(chosen), QString::fromStdString(restored->before.name)),
        forms::kMbInformation, kRestoreTitle);
}

// Modality comes from the window's own setting, so show() is enough and no nested event loop runs
// here.
RestoreWindow* openRestoreWindow(QWidget* owner) {
    auto* window = new RestoreWindow(owner);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace tally::backups
