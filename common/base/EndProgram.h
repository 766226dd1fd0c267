#pragma once

namespace br {

// Ends the program at once, as the operator's "Exit" and the fatal answers
// do: nothing more runs, no window is closed one by one. Tests install a
// handler that throws ProgramEnded instead, so they can see the end.
[[noreturn]] void EndProgram(int exitCode = 0);

// Runs at the end of the program, after the handler (so not in tests whose
// handler throws), the last added first: what must reach the disk before
// the program is gone (the database layer closes its connections).
void atProgramEnd(void (*action)());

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
