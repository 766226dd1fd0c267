/*
 * Stands in for an operator on jobs with nobody at the screen. Text for the operator passes
 * through toStandardError(); a plain OK box and a non-modal window then return to the caller,
 * while the other cases finish in endJob(), which tells why and leaves through EndProgram(1).
 */
#include "form/CommandLinePrompt.h"

#include "base/EndProgram.h"
#include "form/Form.h"

#include <cstdio>

namespace br {

void toStandardError(const QString &program, const QString &text)
{
    const QByteArray prefix = program.toLocal8Bit();
    for (const QString &line : text.split(u'\n')) {
        // Trimming also takes off the CR of a CR LF line end, and blank lines are dropped.
        const QString l = line.trimmed();
        if (!l.isEmpty())
            std::fprintf(stderr, "%s: %s\n", prefix.constData(), l.toLocal8Bit().constData());
    }
    std::fflush(stderr);
}

MsgResult CommandLinePrompt::messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &)
{
    // Counted before the buttons are looked at, so a critical question counts too.
    if (icon == MsgIcon::Critical || icon == MsgIcon::Exclamation)
        ++m_errorsTold;
    toStandardError(m_program, text);
    if (buttons == MsgButtons::OK)
        return MsgResult::OK;
    endJob();
}

std::optional<QString> CommandLinePrompt::inputBox(const QString &prompt, const QString &, const QString &, bool)
{
    toStandardError(m_program, prompt);
    endJob();
}

void CommandLinePrompt::showForm(Form &form, bool modal)
{
    // A progress window: the model goes on as shown, with nothing to see.
    if (!modal) {
        form.setVisible(true);
        return;
    }
    toStandardError(m_program, form.caption().isEmpty() ? form.name() : form.caption());
    endJob();
}

void CommandLinePrompt::endJob()
{
    toStandardError(m_program, QString::fromUtf8("Ingen kan svare på spørsmålet når jobben er startet fra "
                                                 "kommandolinjen: jobben avsluttes."));
    EndProgram(1);
}

} // namespace br
