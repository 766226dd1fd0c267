/*
 * Plays a card terminal by the clock instead of a device. There is no timer: advance compares the
 * time spent in the current phase with the configured delays, so progress happens when the client
 * calls in. Texts, errors and reports are queued and reach the client when its event loop runs, in
 * the order they were posted. The normal path is Starting, Ready, Paying and Reported; a cancel
 * leads through Cancelling to Reported.
 */
#include "devices/BaxiSimulator.h"

#include "base/Clock.h"
#include "base/INIClass.h"
#include "base/NumberText.h"
#include "base/Paths.h"

#include <QMetaObject>

#include <limits>
#include <optional>
#include <type_traits>

namespace br {

namespace {

const QString Section = QStringLiteral("Simulator");

// The receipt references of one run of the program follow each other.
qint32 nextStan = 1;

// Takes comma or point as the decimal sign: "1,5" gives 1.5. Blank text and "1.234,5", which
// becomes "1.234.5", are no numbers.
std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString amountText(qint32 ore)
{
    return formatFixed(ore / 100.0, 2);
}

} // namespace

QString baxiSettingsFile(const QString &dataFolder)
{
    const QString found = findFileIgnoringCase(localPath(dataFolder), QStringLiteral("baxi.ini"));
    return found.isEmpty() ? joinPath(dataFolder, QStringLiteral("baxi.ini")) : found;
}

BaxiSimulatorSettings readBaxiSimulatorSettings(const QString &path)
{
    BaxiSimulatorSettings s;
    INIClass ini;
    ini.setFileName(path);
    const auto read = [&](const char *key) {
        QString value;
        ini.ReadValue(Section, QString::fromLatin1(key), value);
        return value;
    };
    // Whole numbers that the member's type holds; others keep the default.
    const auto number = [&](const char *key, auto &member) {
        using T = std::remove_reference_t<decltype(member)>;
        // The range is tested on the double, because casting a value the type cannot hold is
        // undefined.
        if (const auto v = numberOf(read(key));
            v && *v >= double(std::numeric_limits<T>::min()) && *v <= double(std::numeric_limits<T>::max()))
            member = static_cast<T>(*v);
    };
    const auto seconds = [&](const char *key, double &member) {
        if (const auto v = numberOf(read(key)); v && *v >= 0)
            member = *v;
    };
    number("Open", s.openResult);
    number("CommPort", s.commPort);
    seconds("ReadyDelay", s.readyDelay);
    seconds("AnswerDelay", s.answerDelay);
    seconds("CancelDelay", s.cancelDelay);
    // An unknown or blank word matches no branch and leaves the default answer.
    const QString answer = read("Answer").trimmed();
    if (answer.compare(QLatin1String("Approved"), Qt::CaseInsensitive) == 0)
        s.answer = BaxiSimulatorSettings::Answer::Approved;
    else if (answer.compare(QLatin1String("Declined"), Qt::CaseInsensitive) == 0)
        s.answer = BaxiSimulatorSettings::Answer::Declined;
    else if (answer.compare(QLatin1String("NotPaymentCard"), Qt::CaseInsensitive) == 0)
        s.answer = BaxiSimulatorSettings::Answer::NotPaymentCard;
    else if (answer.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
        s.answer = BaxiSimulatorSettings::Answer::None;
    number("Issuer", s.issuer);
    // A number other than 1 means no signature; text that is no number keeps the default.
    if (const auto v = numberOf(read("Signature")))
        s.verificationMethod = *v == 1 ? 1 : 0;
    s.reference = read("Reference").trimmed();
    if (const auto v = numberOf(read("AnswerCancel")))
        s.answerCancel = *v != 0;
    number("Error", s.errorNumber);
    return s;
}

BaxiSimulator::BaxiSimulator(BaxiSimulatorSettings settings)
    : m_settings(std::move(settings)), m_context(std::make_unique<QObject>())
{
}

BaxiSimulator::~BaxiSimulator() = default;

void BaxiSimulator::setEventSink(BaxiEvents *sink)
{
    // Read when an event is delivered, so nullptr also silences events already queued.
    m_sink = sink;
}

qint32 BaxiSimulator::Open()
{
    m_journal << QStringLiteral("Open");
    if (m_settings.openResult != 1)
        return m_settings.openResult;
    enter(Phase::Starting);
    show(QStringLiteral("STARTER TERMINAL"));
    return 1;
}

qint32 BaxiSimulator::TransferAmount_V2(const QString &OperID, qint32 type1, qint32 amount1, qint32 type2,
                                        qint32 amount2, qint32 type3, qint32 amount3, const QString &data,
                                        const QString &articleDetails)
{
    m_journal << QStringLiteral("TransferAmount_V2(%1,%2,%3,%4,%5,%6,%7,%8,%9)")
                     .arg(OperID)
                     .arg(type1)
                     .arg(amount1)
                     .arg(type2)
                     .arg(amount2)
                     .arg(type3)
                     .arg(amount3)
                     .arg(data, articleDetails);
    advance();
    // An amount before ready, or a second one during a payment, is refused through an error event
    // and leaves the phase alone.
    if (m_phase != Phase::Ready) {
        raiseError(NotReadyError);
        return 0;
    }
    enter(Phase::Paying);
    show((type1 == Refund ? QStringLiteral("RETUR ") : QStringLiteral("KJØP ")) + amountText(amount1));
    show(QStringLiteral("SETT INN KORT"));
    return 1;
}

qint32 BaxiSimulator::Administration(qint32 AdmCode, const QString &OperID)
{
    m_journal << QStringLiteral("Administration(%1,%2)").arg(AdmCode).arg(OperID);
    // Catches up first: a payment whose answer is already due gets that answer, and the cancel
    // then finds Reported and changes nothing.
    advance();
    // With answerCancel off the cancel is journalled but not acted on, which leaves the client to
    // its own time limit.
    if (AdmCode != CancelCode || !m_settings.answerCancel)
        return 1;
    if (m_phase == Phase::Starting || m_phase == Phase::Ready || m_phase == Phase::Paying) {
        enter(Phase::Cancelling);
        show(QStringLiteral("AVBRYTER"));
    }
    return 1;
}

qint32 BaxiSimulator::Close()
{
    m_journal << QStringLiteral("Close");
    m_phase = Phase::Closed;
    return 1;
}

qint16 BaxiSimulator::CommPort()
{
    return m_settings.commPort;
}

qint32 BaxiSimulator::LocalMode()
{
    // After a phase starts, m_localMode turns 1 only when a queued report is delivered, so a
    // client that polls without running events keeps seeing 0.
    advance();
    return m_localMode;
}

qint32 BaxiSimulator::LocalModeResult()
{
    advance();
    return m_result;
}

qint32 BaxiSimulator::LocalModeIssuer()
{
    advance();
    return m_issuer;
}

qint32 BaxiSimulator::VerificationMethod()
{
    advance();
    return m_verification;
}

QString BaxiSimulator::StanAuth()
{
    advance();
    return m_stanAuth;
}

qint32 BaxiSimulator::LastError()
{
    return m_lastError;
}

QString BaxiSimulator::DisplayText()
{
    return m_displayText;
}

// Moves at most one phase per call. The client's polling calls it again and again, so each step
// must leave a state in which it does not fire twice: the phase changes or m_pinAsked is set.
void BaxiSimulator::advance()
{
    const double t = secondsInPhase();
    switch (m_phase) {
    case Phase::Starting:
        if (t >= m_settings.readyDelay) {
            show(QStringLiteral("KLAR"));
            report(Ready);
            // Must follow report, which sets Reported; in the other order TransferAmount_V2 would
            // refuse the amount.
            m_phase = Phase::Ready;
        }
        break;
    case Phase::Paying:
        // With an answer delay of 4 seconds the PIN text comes at 2 and the answer at 4. The flag
        // keeps polling from repeating the text and the error.
        if (!m_pinAsked && t >= m_settings.answerDelay / 2) {
            m_pinAsked = true;
            show(QStringLiteral("TAST PIN"));
            if (m_settings.errorNumber != 0)
                raiseError(m_settings.errorNumber);
        }
        if (t < m_settings.answerDelay)
            break;
        switch (m_settings.answer) {
        case BaxiSimulatorSettings::Answer::Approved: {
            m_issuer = m_settings.issuer;
            m_verification = m_settings.verificationMethod;
            const QDateTime now = clock().now();
            // The first reference of a run, made at 00:01:05.250, is "000001" followed by 65250
            // milliseconds as "065250". A configured reference leaves the counter alone.
            m_stanAuth = m_settings.reference.isEmpty()
                             ? QStringLiteral("%1%2")
                                   .arg(nextStan++, 6, 10, QLatin1Char('0'))
                                   .arg(now.time().msecsSinceStartOfDay() % 1000000, 6, 10, QLatin1Char('0'))
                             : m_settings.reference;
            show(m_verification == 1 ? QStringLiteral("GODKJENT - SIGNATUR") : QStringLiteral("GODKJENT"));
            report(Approved);
            break;
        }
        case BaxiSimulatorSettings::Answer::Declined:
            show(QStringLiteral("AVVIST"));
            report(Declined);
            break;
        case BaxiSimulatorSettings::Answer::NotPaymentCard:
            show(QStringLiteral("IKKE BETALINGSKORT"));
            report(NotPaymentCard);
            break;
        case BaxiSimulatorSettings::Answer::None:
            // Stays in Paying with local mode 0, so the client waits until it cancels or gives up.
            break;
        }
        break;
    case Phase::Cancelling:
        if (t >= m_settings.cancelDelay) {
            show(QStringLiteral("AVBRUTT"));
            report(Cancelled);
        }
        break;
    case Phase::Closed:
    case Phase::Ready:
    case Phase::Reported:
        break;
    }
}

double BaxiSimulator::secondsInPhase() const
{
    return m_phaseStart.isValid() ? m_phaseStart.msecsTo(clock().now()) / 1000.0 : 0.0;
}

// Restarts the phase's time and sets local mode to working at once, so a client that polls right
// after sending the amount does not take the old ready report for an answer. The new generation
// outdates reports still queued.
void BaxiSimulator::enter(Phase phase)
{
    m_phase = phase;
    m_phaseStart = clock().now();
    m_pinAsked = false;
    m_localMode = 0;
    ++m_generation;
}

// The report reaches the client as an event, after the texts before it; a
// report still on its way when the terminal starts something new is dropped.
void BaxiSimulator::report(qint32 result)
{
    m_phase = Phase::Reported;
    // Copied now, since the event runs later and the members may have changed by then.
    const qint32 issuer = m_issuer;
    const quint32 generation = m_generation;
    post([this, result, issuer, generation] {
        if (generation != m_generation)
            return;
        m_localMode = 1;
        m_result = result;
        if (m_sink)
            m_sink->bbs_OnLocalMode(result, issuer);
    });
}

void BaxiSimulator::show(const QString &text)
{
    // The list records the text at once, while m_displayText changes on delivery; two texts queued
    // together are thus each read in their own event.
    m_displayed << text;
    post([this, text] {
        m_displayText = text;
        if (m_sink)
            m_sink->bbs_OnDisplayText();
    });
}

void BaxiSimulator::raiseError(qint32 number)
{
    post([this, number] {
        m_lastError = number;
        if (m_sink)
            m_sink->bbs_OnError();
    });
}

void BaxiSimulator::post(std::function<void()> event)
{
    // The events are bound to m_context: it is destroyed with the simulator, and Qt then drops
    // what is still queued, so no lambda runs on a simulator that is gone.
    QMetaObject::invokeMethod(m_context.get(), std::move(event), Qt::QueuedConnection);
}

} // namespace br
