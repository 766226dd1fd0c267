#pragma once

namespace br {

// Ends the program at once, as the operator's "Exit" and the fatal answers
// do: nothing more runs, no window is closed one by one. Tests install a
// handler that throws ProgramEnded instead, so they can see the end.
[[noreturn]] void EndProgram(int exitCode = 0);

using EndProgramHandler = void (*)(int exitCode);
// nullptr restores the real end. Returns the handler set before.
EndProgramHandler setEndProgramHandler(EndProgramHandler handler);

struct ProgramEnded
{
    int exitCode;
};

// A handler for tests: throws ProgramEnded.
void throwProgramEnded(int exitCode);

} // namespace br
