#pragma once

// The engine tells that a write or a sync of its files failed, but not always
// why: the system's error number it hands on is read after it has cleaned up,
// and a failed sync of the log often comes back with none. The layer's
// connections open their files through a thin file system of our own over the
// engine's, which keeps the system's error of the last write, sync, truncation
// or mapping that failed in this thread, so a full disk is told as one.

struct sqlite3_vfs;

namespace br {

// The file system to open the layer's handles with (registered on first use,
// not as the engine's default).
const char *diskErrnoVfsName();

// The system's error of the last failing write, sync, truncation or mapping in
// this thread since the last call, or 0; the call forgets it.
int takeLastDiskErrno();

} // namespace br
