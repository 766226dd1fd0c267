#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace br {

// What the card-terminal module tells its client. The module raises these
// while the client lets pending events run (the client's wait), never from
// inside a call the client makes.
class BaxiEvents
{
public:
    virtual ~BaxiEvents() = default;
    // DisplayText holds the terminal's new display text.
    virtual void bbs_OnDisplayText() = 0;
    // LastError holds the module's new error number.
    virtual void bbs_OnError() = 0;
    virtual void bbs_OnLocalMode(qint32 Result, qint32 IssuerID) = 0;
    virtual void bbs_OnPrinterText() = 0;
    virtual void bbs_OnSendDataReceived() = 0;
    virtual void bbs_OnStatus(qint32 Status) = 0;
};

// The card-terminal module: one object serves one payment. The client's
// contract with it:
// - Open gives 1 when the module is open; anything else ends the payment.
// - LocalMode is 0 while the terminal works and not 0 once it has reported;
//   LocalModeResult then says what: Ready (1) before the amount; after the
//   amount Approved (0), NotPaymentCard (2) or any other value (not
//   approved). TransferAmount_V2 puts the terminal back to working at once,
//   so a client polling LocalMode never sends the amount twice.
// - A cancel (Administration with CancelCode) ends in a report.
// - An approval carries LocalModeIssuer, StanAuth (the reference) and
//   VerificationMethod (1: the customer signs the receipt).
class BaxiCtrl
{
public:
    // Results of LocalModeResult the client relies on; others mean "not approved".
    static constexpr qint32 Approved = 0;
    static constexpr qint32 Ready = 1;
    static constexpr qint32 NotPaymentCard = 2;
    // Administration codes.
    static constexpr qint32 AdministrationCode = 0x3130;
    static constexpr qint32 CancelCode = 0x3132;
    // Kinds of amount of TransferAmount_V2 (the characters "0" and "1").
    static constexpr qint32 Purchase = 48;
    static constexpr qint32 Refund = 49;

    virtual ~BaxiCtrl() = default;

    // The client that receives the events; nullptr stops them.
    virtual void setEventSink(BaxiEvents *sink) = 0;

    virtual qint32 Open() = 0;
    virtual qint32 TransferAmount_V2(const QString &OperID, qint32 type1, qint32 amount1, qint32 type2,
                                     qint32 amount2, qint32 type3, qint32 amount3, const QString &data,
                                     const QString &articleDetails) = 0;
    virtual qint32 Administration(qint32 AdmCode, const QString &OperID) = 0;
    virtual qint32 Close() = 0;

    virtual qint16 CommPort() = 0;
    virtual qint32 LocalMode() = 0;
    virtual qint32 LocalModeResult() = 0;
    virtual qint32 LocalModeIssuer() = 0;
    virtual qint32 VerificationMethod() = 0;
    virtual QString StanAuth() = 0;
    virtual qint32 LastError() = 0;
    virtual QString DisplayText() = 0;

protected:
    BaxiCtrl() = default;
};

// The module a till is set up with: key CardTerminal of section General
// (gs().CardTerminal, matched without regard to case and blanks). "Simulator"
// is the terminal simulator; empty is none; any other name is a module this
// system does not have (no real terminal module is built in). So a terminal
// is never simulated unless the settings say so.
enum class CardTerminalModule { None, Simulator, NotAvailable };
CardTerminalModule configuredCardTerminal();

// What the operator is told when a payment at the terminal cannot be made
// because of the module's setting; empty when the module is there.
QString cardTerminalRefusal();

// Makes a new module object: the one the settings name. Tests put a factory
// of their own in place, which the till then uses whatever the setting. With
// no factory and no module, it throws std::runtime_error with the refusal.
using BaxiCtrlFactory = std::function<std::shared_ptr<BaxiCtrl>()>;
std::shared_ptr<BaxiCtrl> createBaxiCtrl();
// Returns the factory it replaces; an empty factory goes back to the setting.
BaxiCtrlFactory setBaxiCtrlFactory(BaxiCtrlFactory factory);

} // namespace br
