#pragma once

#include <QString>

namespace br {

// What the operator is told when a file cannot be written, read off the
// system's error number: the cause in a sentence with what to do about it
// (a full disk, a file or folder that cannot be written, a failing disk, a
// file another program holds), then the system's own words as the detail.
// `what` names the file in the sentence's own case, as "arbeidsfilen
// /data/bilag.txt.tmp".
QString fileWriteFailure(const QString &what, int systemErrno);

// Whether the error number says the disk is full.
bool isDiskFull(int systemErrno);

} // namespace br
