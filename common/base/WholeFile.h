#pragma once

#include <QByteArray>

namespace br {

// Reads a whole file into `out`; 0 or the errno of the failing call. The
// path is in the file system's encoding (QFile::encodeName). Files are
// replaced through replaceFile (ReplaceFile.h).
int readWholeFile(const QByteArray &path, QByteArray &out);

} // namespace br
