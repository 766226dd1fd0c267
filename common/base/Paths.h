#pragma once

#include <QString>

namespace br {

// Settings may hold Windows-style paths. Both "\" and "/" separate folders,
// and a drive letter ("C:") stands for the root of the file system.
QString localPath(const QString &path);

// The folder and the file name joined by one separator.
QString joinPath(const QString &folder, const QString &name);

// The folder that stands for the drive root, where the system looks first for
// its settings file: $BRASTELPOS_ROOT when set, else /etc.
QString driveRootFolder();

// The file of that name in the folder, matched without regard to case; empty
// when there is none.
QString findFileIgnoringCase(const QString &folder, const QString &name);

} // namespace br
