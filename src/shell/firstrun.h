// The first run: a data folder that is not there yet.
//
// Without its data folder every form of the program fails on its table, so a new user would
// have no way forward inside the program. Once the main window is up at start, the program
// therefore asks whether to create the folder; Yes creates it with the fourteen tables
// exactly as `tallydb init` does (dbase::initDataFolder), No goes on without it. A folder
// that is there is never asked about, however many tables it lacks: the forms of a missing
// table say so when they open it. A folder that is a share not mounted (dbase::shareNotMounted)
// is told as such and never offered for creation.
#pragma once

#include <QString>

class QWidget;

namespace tally::shell {

// The question's title, and the title of the message that says why creating failed.
inline const QString kFirstRunTitle = QStringLiteral("Tallymoor");

// When nothing stands where the data folder (data::dataFolder()) should be, asks over
// `owner`, Yes the default button, whether to create it; on Yes creates it and every missing
// table (off the GUI thread, under the busy pointer, `owner` taking no input meanwhile), and
// when that fails shows one message with the cause and what to do, then returns. Where Yes
// could not work (a file in the way, a place the user may not write) it asks nothing and
// shows that message at once. Nothing is asked or shown when the folder is there.
void offerToCreateDataFolder(QWidget* owner);

}  // namespace tally::shell
