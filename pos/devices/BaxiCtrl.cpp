/*
 * Decides which card-terminal module a payment gets. An installed factory comes first; otherwise
 * the trimmed setting decides, and everything but the simulator ends in an exception that carries
 * the operator's text. The factory slot is shared by the whole program, so a replacement counts
 * from the next createBaxiCtrl call on.
 */
#include "devices/BaxiCtrl.h"

#include "devices/BaxiSimulator.h"
#include "core/GlobalState.h"

#include <stdexcept>
#include <utility>

namespace br {

namespace {

BaxiCtrlFactory &factory()
{
    // Built on first use, so it exists even when another file's static initialiser installs a
    // factory.
    static BaxiCtrlFactory f;
    return f;
}

} // namespace

CardTerminalModule configuredCardTerminal()
{
    const QString name = gs().CardTerminal.trimmed();
    if (name.isEmpty())
        return CardTerminalModule::None;
    if (name.compare(QLatin1String("Simulator"), Qt::CaseInsensitive) == 0)
        return CardTerminalModule::Simulator;
    return CardTerminalModule::NotAvailable;
}

QString cardTerminalRefusal()
{
    const QString remedy = QStringLiteral(
        " Kortbetalingen er ikke gjennomført, og ingenting er bokført. Med en frittstående terminal skal "
        "'Integrasjon med bankterminal (BAXI)' være slått av i innstillingene.");
    switch (configuredCardTerminal()) {
    case CardTerminalModule::Simulator:
        return QString();
    case CardTerminalModule::None:
        return QStringLiteral("Ingen betalingsterminal er satt opp på denne kassen (CardTerminal i seksjonen "
                              "[General] i 'BrastelPOS.ini' er tom).")
               + remedy;
    // Leaves the switch for the text below, which quotes the configured name.
    case CardTerminalModule::NotAvailable:
        break;
    }
    return QStringLiteral("Betalingsterminalen '%1' som er satt opp på denne kassen (CardTerminal i seksjonen "
                          "[General] i 'BrastelPOS.ini'), finnes ikke i dette systemet.")
               .arg(gs().CardTerminal.trimmed())
           + remedy;
}

std::shared_ptr<BaxiCtrl> createBaxiCtrl()
{
    if (factory())
        return factory()();
    if (configuredCardTerminal() != CardTerminalModule::Simulator)
        throw std::runtime_error(cardTerminalRefusal().toStdString());
    // The simulator reads its settings file each time it is made, so a
    // changed file takes effect at the next payment.
    return std::make_shared<BaxiSimulator>(readBaxiSimulatorSettings(baxiSettingsFile(gs().Datapath)));
}

BaxiCtrlFactory setBaxiCtrlFactory(BaxiCtrlFactory f)
{
    // Handing the old factory back lets a caller put it in place again afterwards.
    return std::exchange(factory(), std::move(f));
}

} // namespace br
