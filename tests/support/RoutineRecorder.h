#pragma once

#include "QtPrinters.h"

#include "form/Routine.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <any>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>
#include <ostream>
#include <utility>

namespace br::test {

// Binds a routine for the life of the object, then puts back what was bound before.
template <class Signature>
class ScopedBinding
{
public:
    template <class F>
    ScopedBinding(Routine<Signature> &routine, F function) : m_routine(routine), m_previous(routine.function())
    {
        routine.bind(std::move(function));
    }
    ~ScopedBinding() { m_routine.bind(m_previous); }
    ScopedBinding(const ScopedBinding &) = delete;
    ScopedBinding &operator=(const ScopedBinding &) = delete;

private:
    Routine<Signature> &m_routine;
    typename Routine<Signature>::Function m_previous;
};

// Watches every routine called by name while it lives: each call is noted
// with its value arguments ("AddSalesLine(0)", "PrintReceipt(12,1,0)"), in
// order. A routine does not run (it gives its set result or a default)
// unless the test lets it through.
class RoutineRecorder : public RoutineLog
{
public:
    RoutineRecorder() : m_previous(setRoutineLog(this)) {}
    ~RoutineRecorder() override { setRoutineLog(m_previous); }
    RoutineRecorder(const RoutineRecorder &) = delete;
    RoutineRecorder &operator=(const RoutineRecorder &) = delete;

    // These run their bound functions (and are still noted).
    void passThrough(std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            m_passThrough.insert(QString::fromLatin1(name));
    }
    // Runs `function` for a routine while the recorder lives (still noted).
    template <class Signature, class F>
    void replace(Routine<Signature> &routine, F function)
    {
        m_bindings.push_back(std::make_shared<ScopedBinding<Signature>>(routine, std::move(function)));
        m_passThrough.insert(routine.name());
    }
    // What an intercepted routine gives: setResult("LastSalesID", qint32(1042)).
    template <class T>
    void setResult(const char *name, T value)
    {
        m_results[QString::fromLatin1(name)] = std::move(value);
    }

    // Takes what was noted and starts again.
    QStringList take() { return std::exchange(calls, QStringList()); }

    QStringList calls;

    void called(const RoutineBase &, const QString &call) override { calls << call; }
    bool intercepts(const RoutineBase &routine) const override { return !m_passThrough.contains(routine.name()); }
    std::any resultOf(const RoutineBase &routine) const override
    {
        const auto it = m_results.find(routine.name());
        return it == m_results.end() ? std::any() : it->second;
    }

private:
    RoutineLog *m_previous;
    std::vector<std::shared_ptr<void>> m_bindings;
    QSet<QString> m_passThrough;
    std::map<QString, std::any> m_results;
};

} // namespace br::test
