#pragma once

#include <QStringList>

namespace br {

// The set-up tool's work for its command line (the arguments after the
// program's name): what it made or kept on standard output, a failure on
// standard error; the tool's exit status.
int runSetupTool(QStringList args);

} // namespace br
