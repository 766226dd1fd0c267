#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>

namespace br {

// Tells a scanner's code from a person's typing, on the window system's own
// stamps on the keys.
//
// The sure sign is the frame a scanner is set to send around each code: its
// prefix, the code, its suffix, then Enter (a Code 39 scanner's asterisks by
// default). A framed code is a code however far apart a busy machine put its
// keys. A unit that begins with the frame's prefix stays open while its keys
// come within `framedGapMs` of each other, and is a code when it ends with
// the suffix and Enter; a key no scanner sends (a function key, Escape, an
// arrow, Ctrl or Alt with a key), an Enter without the suffix or a longer
// gap make it typing.
//
// Time is a weak sign: a busy machine spreads a scanner's keys and a quick
// cashier rolls two keys 10 to 40 ms apart. Without a frame it decides only
// where no person could have typed the unit: at least `unframedLeast`
// characters and their Enter, each key within `scannerPaceMs` of the one
// before, not in the movement of a key no scanner sends (within
// `movementMs` of one, as a keyboard's macro "F10 1 5 0 Enter" comes, also
// where a busy machine spread it). Every unit it cannot tell is typing. A
// release belongs to the unit of its press.
class KeyUnits
{
public:
    // The longest gap between two keys of a code that time alone tells
    // (ms): well under the 20 ms a person's fastest sustained keys come,
    // and rolled keys come in pairs.
    static constexpr quint64 scannerPaceMs = 15;
    // The fewest characters of a code that time alone tells: a bar code
    // (EAN-8 and longer); a person's values in a box are shorter, and so
    // time never has to tell a value from a code.
    static constexpr int unframedLeast = 6;
    // The longest gap inside a framed code: a busy machine's 50 to 200 ms.
    static constexpr quint64 framedGapMs = 400;
    // How long after a key no scanner sends the keys count as its movement.
    static constexpr quint64 movementMs = 250;

    enum class Kind { Character, Enter, Modifier, Other };
    enum class Verdict { Open, Code, Typing };

    // The frame the shop's scanner sends around a code, before its Enter;
    // an empty prefix: none (time alone then tells a code, where it can).
    void setFrame(const QString &prefix, const QString &suffix);
    QString prefix() const { return m_prefix; }
    QString suffix() const { return m_suffix; }

    // Takes the next key, in the order the window system sent them; returns
    // the unit it belongs to. `key` names the key, so its release finds the
    // unit of its press; `character` is what a Character key types. Where
    // `place` is given it gets the key's place among its unit's characters
    // (-1 for a key that types none).
    quint64 add(quint64 stamp, bool press, Kind kind, int key, QChar character = QChar(), int *place = nullptr);

    // The window system's clock has reached `now` and every key stamped
    // until then has been added: an open unit whose next key did not come
    // in time is ended.
    void timeIs(quint64 now);

    // Open while the unit may still become a code. In its movement, a unit
    // that follows a key no scanner sends is typing, unless framed; alone,
    // it is told by its own keys (a code scanned right after a key that
    // raised a box).
    enum class Seen { InItsMovement, Alone };
    Verdict verdict(quint64 unit, Seen seen = Seen::InItsMovement) const;
    // Whether the unit began with the frame's prefix and may still be, or
    // is, a framed code.
    bool framing(quint64 unit) const;
    // The characters of a code without its frame; empty for any other unit.
    QString code(quint64 unit) const;
    // Whether the character at `place` of a framed code is its frame's.
    bool inFrame(quint64 unit, int place) const;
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
        quint64 widestGap = 0;
        QString text;
        bool other = false;    // a key of its own that no scanner sends
        bool movement = false; // follows such a key within `movementMs`
        bool closed = false;
        bool byEnter = false;
    };
    struct Pressed
    {
        int key = 0;
        quint64 unit = 0;
        int place = -1;
    };

    Unit *find(quint64 unit);
    const Unit *find(quint64 unit) const;
    Unit *open();
    bool framing(const Unit &u) const;
    bool framedCode(const Unit &u) const;
    quint64 gapOf(const Unit &u) const;

    std::deque<Unit> m_units;
    std::deque<Pressed> m_pressed;
    quint64 m_next = 1;
    QString m_prefix = QStringLiteral("*");
    QString m_suffix = QStringLiteral("*");
};

} // namespace br
