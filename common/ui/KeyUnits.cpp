#include "ui/KeyUnits.h"

#include <algorithm>

namespace br {

namespace {

// Units and presses kept to find a late key's unit; older ones are settled.
constexpr std::size_t kept = 256;

} // namespace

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

KeyUnits::Unit *KeyUnits::open()
{
    return !m_units.empty() && !m_units.back().closed ? &m_units.back() : nullptr;
}

quint64 KeyUnits::add(quint64 stamp, bool press, Kind kind, int key)
{
    if (!press) {
        const auto it = std::find_if(m_pressed.rbegin(), m_pressed.rend(),
                                     [key](const Pressed &p) { return p.key == key; });
        if (it != m_pressed.rend()) {
            const quint64 unit = it->unit;
            m_pressed.erase(std::next(it).base());
            return unit;
        }
        // A release of a key pressed before anything was told here.
        if (Unit *current = open())
            return current->id;
        return m_units.empty() ? 0 : m_units.back().id;
    }

    Unit *unit = open();
    if (unit && stamp > unit->lastPress + codeGapMs) {
        unit->closed = true;
        unit = nullptr;
    }
    if (!unit) {
        // A unit that follows an operator's movement within the gap goes on
        // with it ("F9 kasse Enter 12 Enter" from a macro): a scanner sends
        // no function key, so what comes with one in one stream is typing.
        const Unit *before = m_units.empty() ? nullptr : &m_units.back();
        const bool movement = before && (before->other || before->movement) && stamp <= before->lastPress + codeGapMs;
        m_units.push_back(Unit{m_next++, stamp, stamp});
        while (m_units.size() > kept)
            m_units.pop_front();
        unit = &m_units.back();
        unit->movement = movement;
    }
    unit->lastPress = std::max(unit->lastPress, stamp);
    switch (kind) {
    case Kind::Character:
        ++unit->characters;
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
    m_pressed.push_back({key, unit->id});
    while (m_pressed.size() > kept)
        m_pressed.pop_front();
    return unit->id;
}

void KeyUnits::timeIs(quint64 now)
{
    Unit *unit = open();
    if (unit && now >= unit->lastPress + codeGapMs)
        unit->closed = true;
}

KeyUnits::Verdict KeyUnits::verdict(quint64 unit, Seen seen) const
{
    const Unit *u = find(unit);
    // A unit too old to be kept was settled long ago.
    if (!u || u->other || (seen == Seen::InItsMovement && u->movement))
        return Verdict::Typing;
    if (!u->closed)
        return Verdict::Open;
    return u->byEnter && u->characters > 0 ? Verdict::Code : Verdict::Typing;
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
    return m_units.back().lastPress + codeGapMs;
}

} // namespace br
