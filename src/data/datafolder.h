// The data folder: the one folder that holds the program's fourteen tables and its help file.
#pragma once

#include <QString>

namespace tally::data {

// C:\Tally on Windows; elsewhere the folder "Tally" in the user's home directory.
QString defaultDataFolder();

// The folder the forms open their tables in: the default unless set otherwise. Tests and
// benchmarks set their own; the program keeps the default.
QString dataFolder();
void setDataFolder(const QString& folder);

}  // namespace tally::data
