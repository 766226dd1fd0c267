#include "core/GlobalState.h"

#include "report/ReportControl.h"

namespace br {

namespace {
std::unique_ptr<GlobalState> block = std::make_unique<GlobalState>();

// The till's reports read its open database and ask under its title.
[[maybe_unused]] const bool reportsReadTheTill = [] {
    setReportProgram({[] { return gs().db; }, [] { return gs().AppTitle; }});
    return true;
}();
} // namespace

GlobalState &gs()
{
    return *block;
}

static std::vector<std::function<void()>> &resets()
{
    static std::vector<std::function<void()>> list;
    return list;
}

void onGlobalStateReset(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
}

void resetGlobalState()
{
    block = std::make_unique<GlobalState>();
    for (const auto &reset : resets())
        reset();
}

} // namespace br
