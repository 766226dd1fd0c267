#include "GlobalState.h"

namespace br {

namespace {
std::unique_ptr<GlobalState> block = std::make_unique<GlobalState>();
} // namespace

GlobalState &gs()
{
    return *block;
}

void resetGlobalState()
{
    block = std::make_unique<GlobalState>();
}

} // namespace br
