/*
 * Holds the pointer to the one prompt in use, which the caller of setPrompt keeps alive, and the
 * fixed rules for button sets. The base class answers for prompts that lack a colour or printer
 * dialog.
 */
#include "prompt/OperatorPrompt.h"

#include <QtGlobal>

#include <utility>

namespace br {

namespace {
OperatorPrompt *currentPrompt = nullptr;
} // namespace

OperatorPrompt &prompt()
{
    Q_ASSERT_X(currentPrompt, "prompt", "no operator prompt set");
    // Q_ASSERT_X is gone from builds without assertions, so this stops those before a null pointer
    // is used.
    if (!currentPrompt)
        qFatal("No operator prompt is set");
    return *currentPrompt;
}

OperatorPrompt *setPrompt(OperatorPrompt *p)
{
    return std::exchange(currentPrompt, p);
}

// The switches here and in escapeAnswer have no default, so a compiler can warn when a new button
// set is not handled; the last return serves values outside the enum.
std::vector<MsgResult> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return {MsgResult::OK};
    case MsgButtons::OKCancel: return {MsgResult::OK, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    }
    return {MsgResult::OK};
}

std::optional<quint32> OperatorPrompt::chooseColor(const QString &title, quint32 current)
{
    (void)title, (void)current;
    return std::nullopt;
}

std::optional<QString> OperatorPrompt::choosePrinter(const QString &title, const QStringList &printers,
                                                    const QString &current)
{
    (void)title, (void)printers, (void)current;
    return std::nullopt;
}

MsgResult escapeAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return MsgResult::OK;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    }
    return MsgResult::Cancel;
}

// A prompt that does not override this still asks the question, but the wished default button is
// dropped.
MsgResult OperatorPrompt::messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon,
                                                const QString &title, MsgResult)
{
    return messageBox(text, buttons, icon, title);
}

void msgBox(const QString &text, MsgIcon icon, const QString &title)
{
    prompt().messageBox(text, MsgButtons::OK, icon, title);
}

} // namespace br
