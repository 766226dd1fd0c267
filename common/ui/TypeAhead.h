#pragma once

#include <QtGlobal>

#include <memory>

class QWidget;

namespace br {

// The dynamic property that marks a box or window the program raised by itself.
inline constexpr const char *raisedByProgramProperty = "raisedByProgram";
// The dynamic property that says a window takes a scanner's code: true on
// the sale screen, the searches and a box whose value is a code (a serial
// number). Every other window takes none (a box whose value is typed by
// hand, a question, a wait, a window of settings, a preview).
inline constexpr const char *takesScansProperty = "takesScans";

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
// A box the program raised by itself (its window has the property
// `raisedByProgramProperty`: every message box, and the boxes shown while a
// RaisedByProgram lives) takes only keys typed after it was shown. Keys
// typed before it, a scanner's next code say, were typed for the window
// under it: they wait, in order, until every such box shown after them has
// closed, and then go where the keys are (the scan is sold after the price
// the product asked for). So no question or message is ever answered by a
// key typed before it appeared. "Before" is told by the window system's own
// stamp on the key against its clock when the box is shown; a key stamped
// in the same millisecond counts as typed before. The keys are told in
// units (KeyUnits): a unit counts as typed when its first key was, so a
// scanner's code that straddles the box's show waits whole.
//
// A scanner's code (KeyUnits: framed by the prefix and suffix the scanner is
// set to send, or, unframed, a bar code whose keys all came at a scanner's
// pace) is a product number or another code, never a price, a quantity, an
// amount or an answer: while the window that should have the keys takes no
// code (`takesScansProperty`), or is a menu, the code waits for one that
// does (the sale screen once the box has closed), whenever it was typed,
// and the screen shows it waiting. A box the program raised whose value is
// a code takes only a code begun once a person could have seen the box; one
// begun sooner is the next item's. A framed code goes on without its frame.
// Until the window system's clock says a unit's next key did not come in
// time, its keys wait too where a code would (a framed unit's in every
// window); then they are typing and go where they were typed. The clock is
// asked with a mark put into the window system's own stream of events, so
// every key sent before has been read when it counts, however busy the
// program is.
//
// A key the window system gives a window that a modal window blocks, after
// the modal one has had the keys, was typed there by the operator's choice
// (the window manager's list, Alt+Tab, a click): it waits for that window,
// and goes there once the modal window has closed; it never reaches the
// modal window the operator left.
//
// While the keys pass from a window that leaves the screen to the next,
// the program holds the keyboard itself (on X), from before the window
// leaves until the window system's focus is on a window of the program's
// again: a key typed in between would otherwise go to no window at all, or
// to whatever lies under the pointer.
//
// A window the operator chose (with the mouse, or through the window
// manager's list or Alt+Tab) has the keys from then on, once no window is
// opening; a window counts as opening from its show until it is first
// activated.
//
// The programs hold one, beside their operator prompt. Keys are released at
// the latest a while after they were held, to the window that then has the
// keyboard, so a window that never gets the keys holds none for ever; keys
// waiting for a box to close wait as long as it is open.
//
// The holder works inside Qt's delivery of the window system's events, a
// private interface: where the Qt the program runs on is not the one it was
// built with, it stays out, Qt delivers keys as it does by itself, and the
// log says so.
class TypeAhead
{
public:
    TypeAhead();
    ~TypeAhead();
    TypeAhead(const TypeAhead &) = delete;
    TypeAhead &operator=(const TypeAhead &) = delete;

    // How many keys (presses and releases) wait; for tests.
    static int held();
    // How many of them wait for a box the program raised to close.
    static int heldForABox();

    // The clock the window system stamps keys with, read now: the X
    // server's time on X, Qt's own event clock elsewhere (where keys handed
    // to Qt without a stamp get its reading).
    static quint64 now();

    // Whether a holder built against Qt `built` may work inside Qt `running`.
    static bool sameQt(const char *running, const char *built);

private:
    class Holder;
    std::unique_ptr<Holder> m_holder;
};

} // namespace br
