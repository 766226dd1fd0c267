#pragma once

#include "form/Form.h"

namespace br {

// The status list window: a list of lines that the caller appends to, shown
// modally until the operator closes it. Loading it does not show it. Its
// caption and heading are fixed, whoever fills the list.
class FrmListDialog : public Form
{
public:
    FrmListDialog();

    BR_CONTROL(Label, Label1, "Databasen er oppgradert og i orden.");
    // Lines are only appended at the end.
    BR_CONTROL(ListBox, List1);
    // Enter and Escape press it too.
    BR_CONTROL(CommandButton, btClose, "&Lukk");

    // Closes the window (unloads it), which ends a modal show.
    BR_HANDLER(btClose_Click);
};

} // namespace br
