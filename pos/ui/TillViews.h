#pragma once

namespace br {

class QtOperatorPrompt;

// Registers the views of the till's windows with the program's prompt; the
// program's main calls it once, before any window is shown.
void registerTillViews(QtOperatorPrompt &prompt);

} // namespace br
