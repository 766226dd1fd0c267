#pragma once

#include "form/Form.h"

#include <QString>

#include <optional>

namespace br {

// The dialog that sets one number of the entry line by hand: the quantity,
// price, cost price or discount. It shows the routine's prompt over one field
// holding the current value, selected, so that typing replaces it; OK (Enter)
// takes what is typed, Avbryt (Escape) or closing the window takes nothing.
// It checks nothing: the line-editing routine reads the answer.
class FrmEditValue : public Form
{
public:
    FrmEditValue(const QString &title, const QString &promptText, const QString &value);

    BR_CONTROL(Label, lblPrompt);
    BR_CONTROL(TextBox, tbValue);
    BR_CONTROL(CommandButton, cmdOK, "OK");
    BR_CONTROL(CommandButton, cmdCancel, "Avbryt");

    // The typed text once OK has closed the dialog; empty otherwise.
    const std::optional<QString> &answer() const { return m_answer; }

    BR_HANDLER(cmdOK_Click);
    BR_HANDLER(cmdCancel_Click);
    BR_HANDLER(tbValue_GotFocus);

private:
    std::optional<QString> m_answer;
};

} // namespace br
