#pragma once

#include "devices/BaxiCtrl.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace br {

// How the simulated terminal behaves. The till reads it from the simulator's
// settings file; tests fill it in. Without the file the terminal approves
// every card; the simulator runs only where the settings name it.
struct BaxiSimulatorSettings
{
    enum class Answer { Approved, Declined, NotPaymentCard, None };

    qint32 openResult = 1;        // what Open gives; not 1: the module does not open
    qint16 commPort = 3;          // the terminal's serial port
    double readyDelay = 1.0;      // seconds from Open to "ready for the amount"
    double answerDelay = 3.0;     // seconds from the amount to the answer
    double cancelDelay = 0.5;     // seconds from a cancel to its report
    Answer answer = Answer::Approved;
    qint32 issuer = 3;            // issuer of an approved card
    qint32 verificationMethod = 0; // 1: the customer signs the receipt
    QString reference;            // StanAuth of an approval; empty: a running number
    bool answerCancel = true;     // false: the terminal ignores a cancel and stays silent
    qint32 errorNumber = 0;       // raised once while the card is read; 0: none
};

// The simulator's settings file: "baxi.ini" in the data folder (the name
// matched without regard to case; the folder may be written the Windows way).
QString baxiSettingsFile(const QString &dataFolder);

// Section [Simulator] of the file: Open, CommPort, ReadyDelay, AnswerDelay,
// CancelDelay (seconds, decimal point or comma), Answer (Approved, Declined,
// NotPaymentCard or None, any case), Issuer, Signature (1: sign), Reference,
// AnswerCancel (0: ignore a cancel), Error. A missing file or key, or a
// value that does not read, keeps the default.
BaxiSimulatorSettings readBaxiSimulatorSettings(const QString &path);

// A card terminal in software. It runs on the program's clock: each call
// brings it up to the clock's time, and what it shows and reports reaches the
// client as events once pending events run (LocalMode changes to a report
// only then, after the texts before it). After Open it works for readyDelay, then
// reports Ready; the amount puts it back to working, it shows the amount,
// asks for the card and the PIN, and after answerDelay answers as set. A
// cancel ends in a Cancelled report after cancelDelay (unless answerCancel
// is off). Every call is noted in the journal.
class BaxiSimulator : public BaxiCtrl
{
public:
    // The simulator's own answers beyond those the client relies on.
    static constexpr qint32 Declined = 3;
    static constexpr qint32 Cancelled = 4;
    // LastError of an amount sent while the terminal was not ready.
    static constexpr qint32 NotReadyError = 1;

    explicit BaxiSimulator(BaxiSimulatorSettings settings = {});
    ~BaxiSimulator() override;

    void setEventSink(BaxiEvents *sink) override;

    qint32 Open() override;
    qint32 TransferAmount_V2(const QString &OperID, qint32 type1, qint32 amount1, qint32 type2, qint32 amount2,
                             qint32 type3, qint32 amount3, const QString &data,
                             const QString &articleDetails) override;
    qint32 Administration(qint32 AdmCode, const QString &OperID) override;
    qint32 Close() override;

    qint16 CommPort() override;
    qint32 LocalMode() override;
    qint32 LocalModeResult() override;
    qint32 LocalModeIssuer() override;
    qint32 VerificationMethod() override;
    QString StanAuth() override;
    qint32 LastError() override;
    QString DisplayText() override;

    const BaxiSimulatorSettings &settings() const { return m_settings; }
    // The client's calls in order: "Open", "TransferAmount_V2(0000,48,25050,48,0,48,0,,)",
    // "Administration(12594,0000)", "Close".
    const QStringList &journal() const { return m_journal; }
    // The display texts in the order the terminal showed them.
    const QStringList &displayed() const { return m_displayed; }

private:
    enum class Phase { Closed, Starting, Ready, Paying, Cancelling, Reported };

    void advance();
    double secondsInPhase() const;
    void enter(Phase phase);
    void report(qint32 result);
    void show(const QString &text);
    void raiseError(qint32 number);
    // Queues an event; it runs when pending events are processed, unless the
    // simulator is gone by then. The texts and error numbers change as their
    // events run, so each event reads its own.
    void post(std::function<void()> event);

    BaxiSimulatorSettings m_settings;
    BaxiEvents *m_sink = nullptr;
    std::unique_ptr<QObject> m_context;

    Phase m_phase = Phase::Closed;
    QDateTime m_phaseStart;
    bool m_pinAsked = false;
    quint32 m_generation = 0;
    qint32 m_localMode = 0;
    qint32 m_result = 0;
    qint32 m_issuer = 0;
    qint32 m_verification = 0;
    QString m_stanAuth;
    qint32 m_lastError = 0;
    QString m_displayText;
    QStringList m_journal;
    QStringList m_displayed;
};

} // namespace br
