#include "BaxiCtrl.h"

#include "BaxiSimulator.h"

#include <utility>

namespace br {

namespace {

BaxiCtrlFactory &factory()
{
    static BaxiCtrlFactory f;
    return f;
}

} // namespace

std::shared_ptr<BaxiCtrl> createBaxiCtrl()
{
    if (factory())
        return factory()();
    // The module reads its settings file each time it is made, so a changed
    // file takes effect at the next payment.
    return std::make_shared<BaxiSimulator>(readBaxiSimulatorSettings(baxiSettingsFile()));
}

BaxiCtrlFactory setBaxiCtrlFactory(BaxiCtrlFactory f)
{
    return std::exchange(factory(), std::move(f));
}

} // namespace br
