#pragma once

#include <QString>

namespace br {

// Starts a command line as a program with its arguments, split as a shell
// would split them but with no shell reading it, and does not wait for it.
// The program's path may be written the Windows way. False when the line
// names no program or the program cannot be started.
bool startCommand(const QString &commandLine);

} // namespace br
