// File › Restore: the backups of the data folder, newest first, with when each was made and
// how many records it holds; Restore puts the folder back as the chosen one holds it.
//
// A restore asks first, stores the records being edited, lets go of every table the program
// has open (the forms show nothing meanwhile), backs the folder up as it is ("... before
// restore") and replaces it whole (data/dbase/backup.h), under a progress bar on large
// folders; then every form opens its table again and shows the restored records. While
// another running copy of Tallymoor has a table of the folder open, nothing is changed and
// the message says so.
//
// Controls (objectNames): `dlgRestore`; `lblRestoreIntro`; `lstBackups` (one row a backup:
// Made, Kind, Records, Size); `lblBackupTables` (the chosen backup's tables and their
// records); `cmdRestore` (the default button), `cmdRestoreClose`.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "data/dbase/backup.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tally::backups {

inline const QString kRestoreTitle = QStringLiteral("Restore");

class RestoreWindow : public QDialog {
    Q_OBJECT
public:
    explicit RestoreWindow(QWidget* owner);

    // Reads the backups folder again.
    void reload();
    const std::vector<dbase::Backup>& backups() const { return backups_; }
    QTreeWidget* list() const { return list_; }
    // Restores the chosen backup, after the question.
    void restoreChosen();

private:
    void showChosen();

    QString folder_;
    std::vector<dbase::Backup> backups_;
    QLabel* intro_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* tables_ = nullptr;
    QPushButton* restore_ = nullptr;
};

// Shows the Restore window over `owner` (modal to the program; the call returns at once).
RestoreWindow* openRestoreWindow(QWidget* owner);

}  // namespace tally::backups
