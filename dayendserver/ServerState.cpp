/*
 * Holds the single ServerState, created on first use; references taken from server() dangle after
 * a reset.
 */
#include "dayendserver/ServerState.h"

namespace br {

namespace {

std::unique_ptr<ServerState> &slot()
{
    static std::unique_ptr<ServerState> state = std::make_unique<ServerState>();
    return state;
}

} // namespace

ServerState &server()
{
    return *slot();
}

void resetServerState()
{
    slot() = std::make_unique<ServerState>();
}

} // namespace br
