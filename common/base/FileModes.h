#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace br {

// The one rule for the permissions of the files the programs make (database,
// its log files and lock file, settings, work files and the files they become):
// they are closed to other users. A file is read and written by its owner only
// (0600), or by the folder's group too (0660) when the folder has the
// set-group-id bit: that bit is how a shop shares a data folder with a group,
// and it also gives each new file the folder's group. The umask plays no
// part, so the mode is the same whatever umask a program was started with.
// Paths are in the file system's encoding (QFile::encodeName).

// The mode of a new file in the folder.
mode_t newFileMode(const QByteArray &folder);

// The mode of a file that replaces one of mode `existing` in the folder: the
// existing mode where it is stricter, never wider than a new file's there.
mode_t replacingFileMode(mode_t existing, const QByteArray &folder);

// The folder a path names its file in ("." for a bare name).
QByteArray folderOfPath(const QByteArray &path);

// Makes a new file with the mode for its folder and opens it with `flags`
// (O_WRONLY or O_RDWR, and the like); a file that is there already is not
// touched (EEXIST). The descriptor, or -1 with errno set. The file is never
// open to others on its way to that mode: the umask can only narrow the mode
// it is made with, and it is given its exact mode before anything is written.
int createFile(const QByteArray &path, int flags);

} // namespace br
