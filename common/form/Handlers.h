#pragma once

#include "form/Routine.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <utility>
#include <vector>

namespace br {

// The handlers a window declares for the events of its controls and menu
// items, each under the name "<control>_<Event>" (cmdOK_Click,
// Amount_Validate). A handler of a control array takes the index first.
class HandlerTable
{
public:
    template <class... P>
    void add(QString name, std::function<void(P...)> handler)
    {
        m_entries.push_back({std::move(name), std::any(std::move(handler)), false});
    }

    bool empty() const { return m_entries.empty(); }
    bool contains(const QString &name) const { return entry(name) != nullptr; }

    // The handler of that name if it takes exactly P..., else nullptr. A
    // handler handed out counts as connected.
    template <class... P>
    const std::function<void(P...)> *take(const QString &name)
    {
        Entry *e = entry(name);
        const auto *handler = e ? std::any_cast<std::function<void(P...)>>(&e->handler) : nullptr;
        if (handler)
            e->connected = true;
        return handler;
    }

    // The names of handlers no event has taken.
    QStringList unconnected() const;

private:
    struct Entry
    {
        QString name;
        std::any handler;
        bool connected;
    };
    Entry *entry(const QString &name);
    const Entry *entry(const QString &name) const;

    std::vector<Entry> m_entries;
};

// Gives the events of one control or menu item the handlers of their names.
// Each control type names its events (Control::connectEvents); the window's
// own handler comes first, then, for a window that takes them, the program's
// routine of that name. A handler that has the name but not the event's
// arguments is a programming error and ends the program at once.
class EventConnector
{
public:
    EventConnector(HandlerTable &own, const QHash<QString, RoutineBase *> *routines, QString owner, int index)
        : m_own(own), m_routines(routines), m_owner(std::move(owner)), m_index(index)
    {
    }

    template <class... A>
    void operator()(std::function<void(A...)> &event, const char *eventName)
    {
        const QString name = m_owner + QLatin1Char('_') + QLatin1String(eventName);
        if (m_index < 0) {
            if (const auto *h = m_own.take<A...>(name)) {
                event = *h;
                return;
            }
            if (const auto *r = routine<void(A...)>(name)) {
                event = r->caller();
                return;
            }
        } else if (connectIndexed<qint16, A...>(event, name) || connectIndexed<int, A...>(event, name)) {
            return;
        }
        if (m_own.contains(name) || (m_routines && m_routines->contains(name)))
            wrongArguments(name);
    }

private:
    template <class Signature>
    const Routine<Signature> *routine(const QString &name) const
    {
        if (!m_routines)
            return nullptr;
        return dynamic_cast<const Routine<Signature> *>(m_routines->value(name, nullptr));
    }

    // A member of a control array hands its index to the handler first.
    template <class I, class... A>
    bool connectIndexed(std::function<void(A...)> &event, const QString &name)
    {
        const I index = I(m_index);
        if (const auto *h = m_own.take<I, A...>(name)) {
            event = [handler = *h, index](A... args) { handler(index, std::forward<A>(args)...); };
            return true;
        }
        if (const auto *r = routine<void(I, A...)>(name)) {
            event = [r, index](A... args) { (*r)(index, std::forward<A>(args)...); };
            return true;
        }
        return false;
    }

    [[noreturn]] static void wrongArguments(const QString &name);

    HandlerTable &m_own;
    const QHash<QString, RoutineBase *> *m_routines;
    QString m_owner;
    int m_index;
};

} // namespace br
