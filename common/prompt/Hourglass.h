#pragma once

namespace br {

// The hourglass pointer while the program works on something the operator
// waits for: shown from the object's making to its end (nested ones show it
// once). The program with windows sets the handler that shows and hides the
// real pointer; until then, and in tests, it is only kept as a state.
class Hourglass
{
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;

    static bool shown();
    // Called with true when the pointer becomes the hourglass, false when it
    // returns to normal.
    static void setHandler(void (*handler)(bool shown));
};

} // namespace br
