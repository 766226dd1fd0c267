#pragma once

#include "form/Form.h"

namespace br {

// "Hurtigtaster": every key the sale screen takes, one a line (key, tab,
// meaning). Not modal; OK and Esc hide it, so the next F1 or menu choice
// shows the one window again.
class FrmKeyHelp : public Form
{
public:
    FrmKeyHelp();

    BR_CONTROL(TextBox, Text1);
    BR_CONTROL(CommandButton, cmdOK, "&OK");

    BR_HANDLER(cmdOK_Click);
    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override;

protected:
    bool hasKeyRule(int keyCode, int shift) const override;
};

// The window as long as it stays loaded; a fresh one after it was unloaded.
FrmKeyHelp &frmKeyHelp();

} // namespace br
