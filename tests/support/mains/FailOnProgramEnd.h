#pragma once

#include "base/EndProgram.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

// The code under test may end the program (EndProgram: the sale screen
// closed, a failure that leaves no way on). In the middle of the tests that
// is a failure, whatever exit code it gives: exit code 0 would tell CTest
// that every test passed. A test that expects the end sets a handler of its
// own; a forked child (a sweep's) ends as the code under test says.
inline void failOnProgramEnd()
{
    static const pid_t testProcess = getpid();
    br::setEndProgramHandler([](int exitCode) {
        if (getpid() != testProcess)
            return;
        std::fprintf(stderr, "\nThe code under test ended the test program (exit code %d) in the middle of a test\n",
                     exitCode);
        std::fflush(nullptr);
        std::_Exit(exitCode == 0 ? 1 : exitCode);
    });
}
