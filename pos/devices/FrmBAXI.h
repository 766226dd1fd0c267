#pragma once

#include "form/Form.h"

namespace br {

// The card-terminal window: the terminal's texts while a bank-card payment
// waits for the terminal, and a Cancel button that asks the terminal to
// cancel. The running client (BAXIClass) shows it without making it modal
// and unloads it when the payment ends.
class FrmBAXI : public Form
{
public:
    FrmBAXI();

    BR_CONTROL(ListBox, ListBaxi);
    // Enabled only while the terminal works; Escape presses it too.
    BR_CONTROL(CommandButton, CancelButton, "Cancel");
    // Hidden when the window loads; nothing shows it.
    BR_CONTROL(CommandButton, OKButton, "OK");

    void Form_Load() override;
    // Sends the cancel to the module of the running client (gs().BAXIClient)
    // and closes the window; the client goes on waiting for the terminal's report.
    BR_HANDLER(CancelButton_Click);
    BR_HANDLER(OKButton_Click);
};

} // namespace br
