#pragma once

#include <QString>

namespace br {

class FrmServerMain;

// Start-up of the day-end server, in this order: the program folder becomes
// the working folder, both settings files are read, both databases and the
// till's table cursors are opened, and the window is loaded and shown. The
// folder is a parameter so that tests start on a folder of their own.
// Returns the window, which lives until closeServerWindow.
FrmServerMain &Main(const QString &programFolder);
void closeServerWindow();
// The window while it lives, else nullptr (the roads write its log).
FrmServerMain *serverWindow();

// Reads BRDayEndServer.ini and the copy of BrastelPOS.ini in the folder
// (section General, at most 254 characters a value) and builds AppTitle.
// A file that is there but cannot be read sets none of its keys: the result
// names the file and its line (the first such file); empty otherwise.
QString ReadSettings(const QString &programFolder);

// The rules of two settings: blanks at both ends and one trailing "\" go
// from Datapath; Overwrite is "1" for ja, yes (any case) or exactly 1,
// untrimmed, otherwise "0".
QString cleanDatapath(const QString &value);
QString overwriteFlag(const QString &value);

// The server's own opening of the databases and cursors: a namespace of
// their own keeps them apart from the till's functions of the same names,
// which a program or test linking both would otherwise mistake for them.
namespace dayendserver {

// Opens the till's BrastelPOS.mdb and the server's BRDayEndServer.mdb in
// Datapath, each shared as every connection of the database layer is. A
// missing BRDayEndServer.mdb is made whole with its tables
// (ServerDatabase.h). A failure is a DbError.
void OpenDatabases();

// Opens the till's table cursors; an index that is missing is reported and
// start-up goes on, any other failure asks whether to end the program.
void OpenTables();

} // namespace dayendserver

} // namespace br
