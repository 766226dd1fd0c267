/*
 * Turns a command line into a detached process; only the first part goes through localPath, the
 * arguments stay as written.
 */
#include "base/StartCommand.h"

#include "base/Paths.h"

#include <QProcess>
#include <QStringList>

namespace br {

bool startCommand(const QString &commandLine)
{
    QStringList parts = QProcess::splitCommand(commandLine);
    const QString program = parts.isEmpty() ? QString() : localPath(parts.takeFirst());
    return !program.isEmpty() && QProcess::startDetached(program, parts);
}

} // namespace br
