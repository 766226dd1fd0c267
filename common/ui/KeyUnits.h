#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

namespace br {

// Tells a scanner's code from a person's typing, on the window system's own
// stamps on the keys, so a busy program tells them as a quiet one does.
//
// A scanner types a code's keys 1 to 30 ms apart and ends it with Enter; a
// person's keys come 80 ms apart and more, and even a fast typist's digit
// and Enter do not come within `codeGapMs`. The keys are cut into units: a
// unit goes on while each key press follows the one before within
// `codeGapMs`, and ends with an Enter or with a longer gap. A unit of
// characters (Shift allowed) ended by Enter is a code. A unit with any other
// key in it (a function key, Escape, an arrow, Ctrl or Alt with a key) is
// typing, a movement of the operator's ("F10 150 Enter" from a keyboard's
// macro, which belongs to the box F10 opens), and so is every unit that
// follows it within the gap (seen in its movement), a unit that a gap ends
// before its Enter, and an Enter alone. A release belongs to the unit of
// its press.
class KeyUnits
{
public:
    // The longest gap between two keys of one scanned code (ms): a
    // scanner's 30 ms with room for a sender held back on a busy machine.
    static constexpr quint64 codeGapMs = 50;

    enum class Kind { Character, Enter, Modifier, Other };
    enum class Verdict { Open, Code, Typing };

    // Takes the next key, in the order the window system sent them; returns
    // the unit it belongs to. `key` names the key, so its release finds the
    // unit of its press.
    quint64 add(quint64 stamp, bool press, Kind kind, int key);

    // The window system's clock has reached `now` and every key stamped
    // until then has been added: an open unit whose next key did not come
    // in time is typing.
    void timeIs(quint64 now);

    // Open while the unit may still become a code. In its movement, a unit
    // that follows an operator's movement is typing; alone, it is told by
    // its own keys (a code scanned right after a key that raised a box).
    enum class Seen { InItsMovement, Alone };
    Verdict verdict(quint64 unit, Seen seen = Seen::InItsMovement) const;
    // When the unit's first key was typed (its keys count as typed then);
    // none for a unit not known here.
    std::optional<quint64> typedAt(quint64 unit) const;
    // The window system's time by which an open unit's next key must have
    // come; none when no unit is open.
    std::optional<quint64> openUntil() const;

private:
    struct Unit
    {
        quint64 id = 0;
        quint64 first = 0;
        quint64 lastPress = 0;
        int characters = 0;
        bool other = false;    // a key of its own that no scanner sends
        bool movement = false; // follows such a key within the gap
        bool closed = false;
        bool byEnter = false;
    };
    struct Pressed
    {
        int key = 0;
        quint64 unit = 0;
    };

    Unit *find(quint64 unit);
    const Unit *find(quint64 unit) const;
    Unit *open();

    std::deque<Unit> m_units;
    std::deque<Pressed> m_pressed;
    quint64 m_next = 1;
};

} // namespace br
