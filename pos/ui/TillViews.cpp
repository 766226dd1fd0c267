#include "TillViews.h"

#include "FrmMain.h"
#include "FrmMainView.h"
#include "QtOperatorPrompt.h"

namespace br {

void registerTillViews(QtOperatorPrompt &prompt)
{
    prompt.registerView(QStringLiteral("frmMain"), [](FormModel &form) -> QWidget * {
        auto *window = dynamic_cast<FrmMain *>(&form);
        if (!window)
            return nullptr;
        // Showing the window loads it first, as the system's windows do.
        window->Load();
        return new FrmMainView(*window);
    });
}

} // namespace br
