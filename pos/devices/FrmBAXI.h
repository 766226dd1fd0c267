#pragma once

#include "form/Form.h"

namespace br {

// The card-terminal window: the terminal's texts while a bank-card payment
// waits for the terminal, and a Cancel button that asks the terminal to
// cancel. The running client (BAXIClass) shows it and unloads it when the
// payment ends: the window is up exactly as long as the terminal has the
// payment, so the operator always sees that the till waits for it.
class FrmBAXI : public Form
{
public:
    FrmBAXI();

    BR_CONTROL(ListBox, ListBaxi);
    // Enabled while the terminal works and no cancel has been asked of it;
    // Escape presses it too.
    BR_CONTROL(CommandButton, CancelButton, "Cancel");
    // Hidden when the window loads; nothing shows it.
    BR_CONTROL(CommandButton, OKButton, "OK");

    void Form_Load() override;
    // Asks the terminal to cancel (askCancel); the window stays up until
    // the terminal's report ends the payment.
    BR_HANDLER(CancelButton_Click);
    BR_HANDLER(OKButton_Click);
    // Closing the window by its frame or Alt+F4 while a payment runs is the
    // Cancel button: the window stays, and the terminal's report decides
    // what is booked. Without a payment the window closes.
    void Form_Unload(qint16 &Cancel) override;

    // Sends the cancel to the module of the running client (gs().BAXIClient),
    // once per payment.
    void askCancel();
    // A cancel has been asked of the terminal for this payment (by the
    // operator, or by the client when its wait passed its bound).
    bool cancelAsked() const { return m_cancelAsked; }
    void setCancelAsked();

private:
    bool m_cancelAsked = false;
};

} // namespace br
