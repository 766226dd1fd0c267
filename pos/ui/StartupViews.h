#pragma once

namespace br {

class QtOperatorPrompt;

// The views of the windows the start-up shows: the login dialog and the
// status list window.
void registerStartupViews(QtOperatorPrompt &prompt);

} // namespace br
