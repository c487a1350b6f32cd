// File › Back Up Now: the records being edited stored first, then a backup of the data
// folder into its backups folder, under a progress bar on large tables, and the result told
// in one message ("Back Up Now").
#pragma once

#include <QString>

class QWidget;

namespace tally::backups {

inline const QString kBackUpTitle = QStringLiteral("Back Up Now");

// Backs the data folder (data::dataFolder()) up; messages go over `owner`. A record that
// cannot be stored stops it before anything is copied (its data error is shown).
void backUpNow(QWidget* owner);

}  // namespace tally::backups
