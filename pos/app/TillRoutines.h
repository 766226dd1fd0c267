#pragma once

namespace br {

// Binds every routine that one part of the till calls in another by name
// (CoreRoutines.h, MainWindowRoutines.h) to the function that does the work.
// The program calls it once at start; tests that run the whole till call it
// too.
void bindTillRoutines();

} // namespace br
