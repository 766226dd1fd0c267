/*
 * Sorts a stream of stamped keys into units and judges each unit as a code, typing or still open.
 * Presses join the newest unit or begin the next one, and the queries look units up by id and
 * derive their answer afresh from the stored text, gaps and flags. A unit is closed by Enter, by a
 * later press that starts another, or by timeIs, so without the clock the last unit can stay open.
 * Ids start at 1, which leaves 0 to mean no unit.
 */
#include "ui/KeyUnits.h"

#include <algorithm>

namespace br {

namespace {

// Units and presses kept to find a late key's unit; older ones are settled.
constexpr std::size_t kept = 256;

} // namespace

void KeyUnits::setFrame(const QString &prefix, const QString &suffix)
{
    m_prefix = prefix;
    m_suffix = prefix.isEmpty() ? QString() : suffix;
}

KeyUnits::Unit *KeyUnits::find(quint64 unit)
{
    const auto it = std::find_if(m_units.begin(), m_units.end(), [unit](const Unit &u) { return u.id == unit; });
    return it == m_units.end() ? nullptr : &*it;
}

const KeyUnits::Unit *KeyUnits::find(quint64 unit) const
{
    const auto it = std::find_if(m_units.begin(), m_units.end(), [unit](const Unit &u) { return u.id == unit; });
    return it == m_units.end() ? nullptr : &*it;
}

// Only the newest unit can be open, because add closes it before beginning another.
KeyUnits::Unit *KeyUnits::open()
{
    return !m_units.empty() && !m_units.back().closed ? &m_units.back() : nullptr;
}

bool KeyUnits::framing(const Unit &u) const
{
    if (m_prefix.isEmpty() || u.other || u.text.isEmpty())
        return false;
    // A partly typed prefix counts too: with prefix "ab", the texts "a" and "abc" are framing,
    // "ac" is not.
    return u.text.size() <= m_prefix.size() ? m_prefix.startsWith(u.text) : u.text.startsWith(m_prefix);
}

bool KeyUnits::framedCode(const Unit &u) const
{
    // The strict size check demands at least one character between the frame's ends: with "*" on
    // both sides, "*1*" passes and "**" does not.
    return u.byEnter && framing(u) && u.text.size() > m_prefix.size() + m_suffix.size()
           && u.text.endsWith(m_suffix);
}

quint64 KeyUnits::gapOf(const Unit &u) const
{
    return framing(u) ? framedGapMs : scannerPaceMs;
}

quint64 KeyUnits::add(quint64 stamp, bool press, Kind kind, int key, QChar character, int *place)
{
    if (place)
        *place = -1;
    if (!press) {
        // Searched from the newest press backwards, since a repeating key can have several presses
        // recorded.
        const auto it = std::find_if(m_pressed.rbegin(), m_pressed.rend(),
                                     [key](const Pressed &p) { return p.key == key; });
        if (it != m_pressed.rend()) {
            const quint64 unit = it->unit;
            if (place)
                *place = it->place;
            m_pressed.erase(std::next(it).base());
            return unit;
        }
        // A release of a key pressed before anything was told here.
        if (Unit *current = open())
            return current->id;
        return m_units.empty() ? 0 : m_units.back().id;
    }

    Unit *unit = open();
    if (unit) {
        // The frame's prefix begins a code of its own, whatever came just
        // before it (a macro's function key, a person's last digit).
        const bool frameBegins = kind == Kind::Character && !m_prefix.isEmpty() && character == m_prefix.front()
                                 && (!unit->text.isEmpty() || unit->other) && !framing(*unit);
        // The stamps are compared by adding, as subtracting unsigned values would wrap if a key
        // came with an earlier stamp. A gap equal to the limit still continues the unit.
        if (frameBegins || stamp > unit->lastPress + gapOf(*unit)) {
            unit->closed = true;
            unit = nullptr;
        }
    }
    if (!unit) {
        // A unit that follows a key no scanner sends goes on with its
        // movement ("F9 kasse Enter 12 Enter" from a macro, spread by a
        // busy machine): what comes with such a key in one stream is typing.
        const Unit *before = m_units.empty() ? nullptr : &m_units.back();
        // Movement passes from unit to unit: after F9 at 1000, a digit at 1100 and another at 1300
        // are separate units, yet both are movement, each being within 250 ms of the press before.
        const bool movement = before && (before->other || before->movement) && stamp <= before->lastPress + movementMs;
        Unit begun;
        begun.id = m_next++;
        begun.first = begun.lastPress = stamp;
        begun.movement = movement;
        m_units.push_back(begun);
        while (m_units.size() > kept)
            m_units.pop_front();
        unit = &m_units.back();
    }
    if (stamp > unit->lastPress)
        unit->widestGap = std::max(unit->widestGap, stamp - unit->lastPress);
    unit->lastPress = std::max(unit->lastPress, stamp);
    int at = -1;
    switch (kind) {
    case Kind::Character:
        at = int(unit->text.size());
        // A null character still takes a place, so lengths and places stay in step with the keys.
        unit->text += character.isNull() ? QChar(u'?') : character;
        break;
    case Kind::Modifier:
        break;
    case Kind::Other:
        unit->other = true;
        break;
    case Kind::Enter:
        unit->closed = true;
        unit->byEnter = true;
        break;
    }
    if (place)
        *place = at;
    m_pressed.push_back({key, unit->id, at});
    while (m_pressed.size() > kept)
        m_pressed.pop_front();
    return unit->id;
}

void KeyUnits::timeIs(quint64 now)
{
    // Closed this way the unit lacks byEnter, so it can no longer become a code.
    Unit *unit = open();
    if (unit && now > unit->lastPress + gapOf(*unit))
        unit->closed = true;
}

KeyUnits::Verdict KeyUnits::verdict(quint64 unit, Seen seen) const
{
    const Unit *u = find(unit);
    // A unit too old to be kept was settled long ago.
    if (!u || u->other)
        return Verdict::Typing;
    // The frame is tested before movement and gaps, so neither can overrule a complete framed
    // code.
    if (framedCode(*u))
        return Verdict::Code;
    if (framing(*u) && !u->closed)
        return Verdict::Open;
    if ((seen == Seen::InItsMovement && u->movement) || u->widestGap > scannerPaceMs)
        return Verdict::Typing;
    if (!u->closed)
        return Verdict::Open;
    return u->byEnter && u->text.size() >= unframedLeast ? Verdict::Code : Verdict::Typing;
}

bool KeyUnits::framing(quint64 unit) const
{
    const Unit *u = find(unit);
    return u && framing(*u) && (!u->closed || framedCode(*u));
}

QString KeyUnits::code(quint64 unit) const
{
    const Unit *u = find(unit);
    // Asks with Seen::Alone, so a unit can yield its code here although the default verdict calls
    // it typing for its movement.
    if (!u || verdict(unit, Seen::Alone) != Verdict::Code)
        return QString();
    if (framedCode(*u))
        return u->text.mid(m_prefix.size(), u->text.size() - m_prefix.size() - m_suffix.size());
    return u->text;
}

bool KeyUnits::inFrame(quint64 unit, int place) const
{
    const Unit *u = find(unit);
    if (!u || place < 0 || !framedCode(*u))
        return false;
    // In "*123*" places 0 and 4 belong to the frame.
    return place < m_prefix.size() || place >= u->text.size() - m_suffix.size();
}

std::optional<quint64> KeyUnits::typedAt(quint64 unit) const
{
    const Unit *u = find(unit);
    return u ? std::optional<quint64>(u->first) : std::nullopt;
}

std::optional<quint64> KeyUnits::openUntil() const
{
    if (m_units.empty() || m_units.back().closed)
        return std::nullopt;
    return m_units.back().lastPress + gapOf(m_units.back());
}

} // namespace br
