#pragma once

#include "prompt/OperatorPrompt.h"

#include <QString>

namespace br {

// Writes one message to standard error, each line after "<program>: ".
void toStandardError(const QString &program, const QString &text);

// The operator prompt of a job started from the command line, where nobody
// is there to answer: every message goes to standard error, and a question
// (a box with more than one button, an input box, a modal window) takes the
// answer that ends the job: the program ends at once with status 1. A box
// with one OK button answers OK; a window that is not modal has no view
// (its model goes on as shown). A message with the critical or the
// exclamation icon is an error told: the job counts them, so that a job that
// went on past one does not end as if all went well.
class CommandLinePrompt : public OperatorPrompt
{
public:
    explicit CommandLinePrompt(QString program) : m_program(std::move(program)) {}

    int errorsTold() const { return m_errorsTold; }

    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText = QString(),
                                    bool masked = false) override;
    void showForm(Form &form, bool modal) override;

private:
    [[noreturn]] void endJob();

    QString m_program;
    int m_errorsTold = 0;
};

} // namespace br
