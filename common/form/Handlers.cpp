/*
 * Finds handlers by exact name, lists those left unconnected, and ends the program on mismatched
 * arguments.
 */
#include "form/Handlers.h"

#include <QtGlobal>

namespace br {

QStringList HandlerTable::unconnected() const
{
    QStringList names;
    for (const Entry &e : m_entries)
        if (!e.connected)
            names << e.name;
    return names;
}

HandlerTable::Entry *HandlerTable::entry(const QString &name)
{
    // The first of two equal names wins; the second stays unconnected.
    for (Entry &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

const HandlerTable::Entry *HandlerTable::entry(const QString &name) const
{
    for (const Entry &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

void EventConnector::wrongArguments(const QString &name)
{
    // qFatal does not return, as the [[noreturn]] declaration requires.
    qFatal("The handler %s does not take the arguments of its event", qPrintable(name));
}

} // namespace br
