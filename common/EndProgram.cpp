/*
 * Runs a replaceable handler, then ends the process unless that handler throws.
 */
#include "EndProgram.h"

#include <cstdio>
#include <cstdlib>

namespace br {

namespace {
EndProgramHandler handler = nullptr;
} // namespace

void EndProgram(int exitCode)
{
    if (handler)
        handler(exitCode);
    // _Exit need not flush stdio, so buffered output is written out first.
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
