#pragma once

#include <QString>

#include <exception>

namespace br {

// The till's start: settings, title, database, then either the maintenance
// job the command line names (the program then ends through EndProgram: 0
// when the job did its work and told no error, 1 when it failed or stopped
// at a question, 2 when it ran to its end past an error it told, such as a
// value or a row left out) or the printer check, the
// schema upgrade and the main window. Returns once the main window is shown;
// every other way out ends the program. commandLine holds the arguments as
// typed, without the program's name; programFolder is the folder of the
// program file.
// A job never waits for an operator: from the start its questions go to a
// CommandLinePrompt (messages on standard error; a question ends the job
// with status 1). Repair and index rebuild hold the database for themselves
// (ExclusiveFileUse) from before it is opened; while another program has it
// open they refuse with status 1.
// The operations it runs are the routines of CoreRoutines.h.
void Main(const QString &commandLine, const QString &programFolder);

// A failure that no routine handled: shown with its number and text (on
// standard error too), then the program ends with status 1.
[[noreturn]] void EndWithUnhandledFailure(const std::exception &failure);

// The job a command line names, in the order the till looks for them; the
// first found decides ("-PRODIMP" with "-CUSTIMP" runs both imports).
enum class CommandLineJob { None, Repair, Reindex, Import };
CommandLineJob commandLineJob(const QString &commandLine);

// The title of the main window and of the till's message boxes.
QString formAppTitle(const QString &company, const QString &pointID, const QString &specialVersion);

} // namespace br
