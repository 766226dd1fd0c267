/*
 * Holds one process-wide prompt pointer, not owned, through which message boxes go; setPrompt must
 * run before prompt or msgBox, or qFatal ends the process.
 */
#include "OperatorPrompt.h"

#include <QtGlobal>

namespace br {

namespace {
OperatorPrompt *currentPrompt = nullptr;
} // namespace

OperatorPrompt &prompt()
{
    Q_ASSERT_X(currentPrompt, "prompt", "no operator prompt set");
    if (!currentPrompt)
        qFatal("No operator prompt is set");
    return *currentPrompt;
}

void setPrompt(OperatorPrompt *p)
{
    currentPrompt = p;
}

void msgBox(const QString &text, MsgIcon icon, const QString &title)
{
    prompt().messageBox(text, MsgButtons::OK, icon, title);
}

} // namespace br
