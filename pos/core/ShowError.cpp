/*
 * Asks the operator whether to end the program after an error and ends it on Yes, with one
 * overload unpacking a NumberedError for the other.
 */
#include "core/ShowError.h"

#include "base/EndProgram.h"
#include "prompt/OperatorPrompt.h"

namespace br {

bool ShowError(int number, const QString &description)
{
    const QString text = QString::number(number) + u' ' + description +
                         QString::fromUtf8("\n\nSkal programmet avslutte (data blir ikke lagret)?");
    if (prompt().messageBoxWithDefault(text, MsgButtons::YesNo, MsgIcon::Critical, QStringLiteral("Feilmelding"),
                                       MsgResult::No) == MsgResult::Yes)
        EndProgram(1);
    // Reached on an answer other than Yes.
    return true;
}

bool ShowError(const NumberedError &error)
{
    return ShowError(error.number(), error.description());
}

} // namespace br
