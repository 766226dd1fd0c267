#pragma once

#include <QString>

#include <exception>

namespace br {

// The till's start: settings, title, database, then either the maintenance
// job the command line names (the program then ends through EndProgram, with
// a status other than 0 when the job failed) or the printer check, the
// schema upgrade and the main window. Returns once the main window is shown;
// every other way out ends the program. commandLine holds the arguments as
// typed, without the program's name; programFolder is the folder of the
// program file.
// The operations it runs are the routines of CoreRoutines.h.
void Main(const QString &commandLine, const QString &programFolder);

// A failure that no routine handled: shown with its number and text (on
// standard error too), then the program ends with status 1.
[[noreturn]] void EndWithUnhandledFailure(const std::exception &failure);

// The title of the main window and of the till's message boxes.
QString formAppTitle(const QString &company, const QString &pointID, const QString &specialVersion);

} // namespace br
