#pragma once

struct sqlite3;

namespace br {

// Registers the text collation NOCASE_NO and the functions (like, ucase,
// lcase, nz) on a handle.
void registerTextFunctions(sqlite3 *db);

} // namespace br
