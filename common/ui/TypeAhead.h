#pragma once

#include <memory>

class QWidget;

namespace br {

// Keys typed ahead belong to what they were typed for. A cashier types the
// key that opens a box and what goes into it in one movement ("F10 150
// Enter"), and a keyboard's macro sends it faster still; the window system
// sends those keys to the window that had the keyboard when they were typed,
// which is blocked by the box by the time they are read, or is a box that
// has just closed. Here every key read while the window that should have
// the keys does not have them yet is held, in the order typed, and handed
// back to the program's queue once it has them: then they go where the
// operator sees the keys. No key is dropped, none reaches a window under a
// box, none is taken twice.
//
// The window that should have the keys: the topmost modal box or window,
// else the window shown last (or chosen last with the mouse) that is still
// shown. From the moment the window that should have the keys closes until
// the program next waits for the operator, the keys wait too: the code that
// opened it decides what has them next (another box, or the window under
// it). Keys X sends to a window that has already gone are read as keys for
// a window still shown, and wait or go on by the same rules.
//
// The programs hold one, beside their operator prompt. Keys are released at
// the latest a while after they were held, to the window that then has the
// keyboard, so a window that never gets the keys holds none for ever.
class TypeAhead
{
public:
    TypeAhead();
    ~TypeAhead();
    TypeAhead(const TypeAhead &) = delete;
    TypeAhead &operator=(const TypeAhead &) = delete;

    // How many keys (presses and releases) wait; for tests.
    static int held();

private:
    class Holder;
    std::unique_ptr<Holder> m_holder;
};

} // namespace br
