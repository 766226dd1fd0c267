#pragma once

#include "devices/BaxiCtrl.h"

#include <QString>
#include <QtGlobal>

#include <memory>

namespace br {

class FrmBAXI;

// The client of the card-terminal module for one payment. The bank-card
// tender makes a new one for every terminal payment and keeps it in
// gs().BAXIClient, through which the terminal window's Cancel reaches it.
class BAXIClass : public BaxiEvents
{
public:
    BAXIClass();
    ~BAXIClass() override;
    BAXIClass(const BAXIClass &) = delete;
    BAXIClass &operator=(const BAXIClass &) = delete;

    // Pays Amount (kroner) at the terminal with TransType 1 (a negative
    // amount refunds); TransType 9 first sends the terminal's administration
    // code. Opens a new module object, shows the terminal window, waits for
    // the terminal while pending events run (its texts, Cancel), sends the
    // amount once the terminal is ready and waits for the answer. The window
    // stays up until the payment ends, also after a cancel: the terminal's
    // report decides the outcome. Returns
    // CardTypeName of the issuer, ", " and the reference for an approved
    // payment, else "". The wait is bounded (terminalWaitLimit): when the
    // bound passes, the payment is cancelled at the terminal, TimedOut()
    // becomes true, and the client waits a short while more for the
    // terminal's report (an approval that comes then is returned) before it
    // gives up. Failures of the module or the serial port pass to the caller;
    // the window and the module are closed all the same.
    QString BAXITransaction(double Amount, qint32 TransType);

    // The last transaction's wait passed its bound.
    bool TimedOut() const { return m_timedOut; }

    // The module of the running payment; empty before and after it.
    std::shared_ptr<BaxiCtrl> bbs;

    // "01 Norske bankkort" .. "15 Lindexkortet"; any other issuer n gives n
    // with at least two digits and " Annet kort".
    static QString CardTypeName(qint32 issuer);

    void bbs_OnDisplayText() override;
    void bbs_OnError() override;
    void bbs_OnLocalMode(qint32 Result, qint32 IssuerID) override;
    void bbs_OnPrinterText() override;
    void bbs_OnSendDataReceived() override;
    void bbs_OnStatus(qint32 Status) override;

private:
    QString waitForTerminal(double Amount, qint32 TransType);
    QString outcome();
    void release();

    std::unique_ptr<FrmBAXI> m_window;
    bool m_timedOut = false;
};

// Seconds the client waits for the terminal: the settings key BAXITimeout,
// 120 when it is blank, not a number, or not above 0.
double terminalWaitLimit();
// Seconds it waits for the terminal's report after cancelling on the bound.
inline constexpr double TerminalCancelGrace = 10.0;

} // namespace br
