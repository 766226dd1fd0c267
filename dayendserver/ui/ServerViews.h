#pragma once

namespace br {

class QtOperatorPrompt;

// Registers the view of the server's window with the program's prompt; the
// program's main calls it once, before the window is shown.
void registerServerViews(QtOperatorPrompt &prompt);

} // namespace br
