#pragma once

#include <QByteArray>

namespace br {

// Files read and written whole. Paths are in the file system's encoding
// (QFile::encodeName). Both return 0 or the errno of the failing call.

// Reads the whole file into `out`.
int readWholeFile(const QByteArray &path, QByteArray &out);

// Writes the new content beside the target and renames it over the target,
// so a reader never sees half a file and a failure leaves the old one whole.
// A link is followed: the file it points at is replaced. A target that the
// program may not write is refused (EACCES), as writing it in place would be.
int replaceFile(const QByteArray &path, const QByteArray &data);

} // namespace br
