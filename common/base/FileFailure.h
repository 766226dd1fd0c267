#pragma once

#include <QString>

namespace br {

// The cause of a failed file operation for the operator, by the system's
// error number: a Norwegian sentence with what to do for a full disk, a file
// or folder that cannot be written, a failing disk and a file another
// program holds; empty for any other error.
QString fileFailureCause(int error);

// A message about a file operation that failed with `error`: the cause first
// (when it is one of the above), then `what` (naming the file) with the
// system's words, or `systemText` when the error number is not known (0).
QString fileFailureText(const QString &what, int error, const QString &systemText = QString());

// The number every program gives a file failure of this cause, as the
// database's own: 3026 a full disk, 3043 a disk that reports an error, 3051
// a file or folder that cannot be written; `otherwise` for any other error.
int fileFailureNumber(int error, int otherwise);

} // namespace br
