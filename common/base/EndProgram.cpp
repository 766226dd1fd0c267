/*
 * Ends the process in a fixed order: the handler, the registered actions from last to first, a
 * flush, then an immediate exit.
 */
#include "base/EndProgram.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace br {

namespace {
EndProgramHandler handler = nullptr;

std::vector<void (*)()> &endActions()
{
    // Never deleted, so no static destructor removes the list during a normal exit.
    static auto *actions = new std::vector<void (*)()>;
    return *actions;
}
} // namespace

void atProgramEnd(void (*action)())
{
    endActions().push_back(action);
}

void EndProgram(int exitCode)
{
    if (handler)
        handler(exitCode);
    for (auto it = endActions().rbegin(); it != endActions().rend(); ++it)
        (*it)();
    // _Exit does not flush C streams, so buffered output would be lost without this.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

EndProgramHandler setEndProgramHandler(EndProgramHandler h)
{
    EndProgramHandler before = handler;
    handler = h;
    return before;
}

void throwProgramEnded(int exitCode)
{
    throw ProgramEnded{exitCode};
}

} // namespace br
