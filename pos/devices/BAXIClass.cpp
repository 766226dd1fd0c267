/*
 * Runs one card payment by polling the terminal module. BAXITransaction opens the module, shows
 * the window and calls waitForTerminal, which loops while the module works, sends the amount when
 * it reports ready and leaves on the next report; outcome then turns the last result into the
 * returned text. The module's events only fill the window's list, so the course of the payment
 * rests on the polled state. release ends window and module after success and failure alike.
 */
#include "devices/BAXIClass.h"

#include "base/Clock.h"
#include "devices/FrmBAXI.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"
#include "core/Rounding.h"
#include "devices/SerialPort.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <limits>

namespace br {

namespace {

const QString OperID = QStringLiteral("0000");
constexpr double PollSeconds = 0.1;
constexpr double DefaultWaitLimit = 120.0;

} // namespace

double terminalWaitLimit()
{
    Value setting(gs().BAXITimeout);
    const double seconds = ToDouble(setting);
    return seconds > 0 ? seconds : DefaultWaitLimit;
}

BAXIClass::BAXIClass() = default;

BAXIClass::~BAXIClass() = default;

QString BAXIClass::CardTypeName(qint32 issuer)
{
    static const std::array<const char *, 15> names{
        "01 Norske bankkort", "02 Postbanken",    "03 Visa",       "04 Eurocard",         "05 American Express",
        "06 Diners Club",     "07 NKL Kort",      "08 Multikort",  "09 GE Kapital",       "10 Gjensidige Bank",
        "11 JCB",             "12 Trumf",         "13 Domino",     "14 Maestro",          "15 Lindexkortet",
    };
    if (issuer >= 1 && issuer <= 15)
        return QString::fromUtf8(names[std::size_t(issuer - 1)]);
    // Issuer 16 gives "16 Annet kort" and -3 gives "-03 Annet kort"; widening to 64 bits first
    // keeps abs defined for the lowest 32-bit value.
    const QString digits = QString::number(std::abs(qint64(issuer))).rightJustified(2, QLatin1Char('0'));
    return (issuer < 0 ? QStringLiteral("-") : QString()) + digits + QStringLiteral(" Annet kort");
}

QString BAXIClass::BAXITransaction(double Amount, qint32 TransType)
{
    QString result;
    m_timedOut = false;
    try {
        bbs = createBaxiCtrl();
        bbs->setEventSink(this);
        const qint32 opened = bbs->Open();

        m_window = std::make_unique<FrmBAXI>();
        m_window->Show(false);

        // The terminal's port is the module's: the till's own control on it
        // is closed and pointed there, never opened.
        SerialPort &port = MSComm(3);
        if (port.portOpen())
            port.setPortOpen(false);
        port.setCommPort(bbs->CommPort());
        if (port.portOpen())
            port.setPortOpen(false);

        Pause(PollSeconds);
        // A module that did not open gives an empty result without waiting; release still runs.
        if (opened == 1)
            result = waitForTerminal(Amount, TransType);
    } catch (...) {
        // A second failure while cleaning up is swallowed, so the caller gets the first one.
        try {
            release();
        } catch (...) {
        }
        throw;
    }
    release();
    return result;
}

QString BAXIClass::waitForTerminal(double Amount, qint32 TransType)
{
    // One start time covers both waits, for ready and for the answer; sending the amount does not
    // restart the limit.
    const QDateTime start = clock().now();
    const qint64 limitMs = qint64(terminalWaitLimit() * 1000);
    QDateTime giveUpAt;
    for (;;) {
        if (bbs->LocalMode() == 0) {
            // A cancel once asked is not offered again: the terminal's report ends the wait.
            m_window->CancelButton.setEnabled(!m_window->cancelAsked());
            const QDateTime now = clock().now();
            // With the default limit the cancel goes out once, after 120 seconds, and the loop
            // gives up about 10 seconds later if the module still reports working.
            if (!m_timedOut && start.msecsTo(now) >= limitMs) {
                m_timedOut = true;
                bbs->Administration(BaxiCtrl::CancelCode, OperID);
                m_window->setCancelAsked();
                giveUpAt = now.addMSecs(qint64(TerminalCancelGrace * 1000));
            } else if (m_timedOut && now >= giveUpAt) {
                return QString();
            }
            Pause(PollSeconds);
            QCoreApplication::processEvents();
            continue;
        }

        m_window->CancelButton.setEnabled(false);
        // After a cancel on the bound, a terminal that turns ready again gets no amount.
        if (bbs->LocalModeResult() != BaxiCtrl::Ready || m_timedOut)
            break;
        // An administration call sends no amount: the test below leaves the loop for every type
        // but 1.
        if (TransType == 9) {
            bbs->Administration(BaxiCtrl::AdministrationCode, OperID);
            Pause(PollSeconds);
        }
        // Whole øre, half to even; an amount beyond the module's 32-bit field is not sent.
        const double ore = roundHalfEven(std::fabs(Amount) * 100, 0);
        // The negated comparison also stops a NaN amount. The module's result is then still Ready,
        // which outcome turns into an empty string.
        if (TransType != 1 || Amount == 0 || !(ore <= double(std::numeric_limits<qint32>::max())))
            break;
        // -12.50 goes out as 1250 with Refund, so the sign lives only in the type. The module
        // returns to working and the loop waits for the answer.
        bbs->TransferAmount_V2(OperID, Amount > 0 ? BaxiCtrl::Purchase : BaxiCtrl::Refund, qint32(ore),
                               BaxiCtrl::Purchase, 0, BaxiCtrl::Purchase, 0, QString(), QString());
    }
    return outcome();
}

QString BAXIClass::outcome()
{
    const qint32 answer = bbs->LocalModeResult();
    if (answer == BaxiCtrl::Approved) {
        if (bbs->VerificationMethod() == 1)
            msgBox(QStringLiteral("Husk å få signatur fra kunde på kvitteringen."), MsgIcon::Exclamation,
                   gs().AppTitle);
        return CardTypeName(bbs->LocalModeIssuer()) + QStringLiteral(", ") + bbs->StanAuth();
    }
    if (answer == BaxiCtrl::NotPaymentCard)
        msgBox(QStringLiteral("Kortet er ikke et betalingskort."), MsgIcon::Exclamation, gs().AppTitle);
    return QString();
}

void BAXIClass::release()
{
    if (m_window) {
        m_window->unload();
        m_window.reset();
    }
    if (bbs) {
        // bbs is emptied before these calls, so an event that arrives during them finds no module
        // and does nothing.
        std::shared_ptr<BaxiCtrl> module = std::move(bbs);
        module->setEventSink(nullptr);
        module->Close();
    }
}

void BAXIClass::bbs_OnDisplayText()
{
    if (m_window && bbs)
        m_window->ListBaxi.AddItem(bbs->DisplayText());
}

void BAXIClass::bbs_OnError()
{
    if (m_window && bbs)
        m_window->ListBaxi.AddItem(QStringLiteral("FEIL: ") + QString::number(bbs->LastError()));
}

// Ignored, since waitForTerminal polls LocalMode and LocalModeResult instead.
void BAXIClass::bbs_OnLocalMode(qint32 Result, qint32 IssuerID)
{
    (void)Result, (void)IssuerID;
}

void BAXIClass::bbs_OnPrinterText()
{
}

void BAXIClass::bbs_OnSendDataReceived()
{
}

void BAXIClass::bbs_OnStatus(qint32 Status)
{
    (void)Status;
}

} // namespace br
