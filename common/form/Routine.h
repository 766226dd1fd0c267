#pragma once

#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace br {

class RoutineBase;

// Sees every call of a routine while it is installed (tests). A routine that
// the log intercepts does not run its bound function; it gives the result
// the log holds for it, or a default value.
class RoutineLog
{
public:
    virtual ~RoutineLog() = default;
    // `call` is the routine's name with its value arguments: "PrintReceipt(12,1,0)".
    virtual void called(const RoutineBase &routine, const QString &call) = 0;
    virtual bool intercepts(const RoutineBase &routine) const = 0;
    // The result an intercepted routine gives; an empty value gives the default.
    virtual std::any resultOf(const RoutineBase &routine) const = 0;
};

// Installs a log (nullptr removes it); returns the one installed before.
RoutineLog *setRoutineLog(RoutineLog *log);
RoutineLog *routineLog();

// A routine that one part of the program calls in another, by name. The
// caller declares it once; the program binds it once to the function that
// does the work (see the app layer). A routine that is not bound does
// nothing and gives a default value.
class RoutineBase
{
public:
    explicit RoutineBase(const char *name);
    virtual ~RoutineBase();
    RoutineBase(const RoutineBase &) = delete;
    RoutineBase &operator=(const RoutineBase &) = delete;

    QString name() const { return QString::fromLatin1(m_name); }
    virtual bool isBound() const = 0;
    virtual void unbind() = 0;

    // Every routine of the program, in no particular order.
    static const std::vector<RoutineBase *> &all();
    static RoutineBase *find(const QString &name);

protected:
    // Formats a call for the log: value arguments are listed, references
    // (results the routine writes back) are not.
    template <class... A>
    QString callText(const A &...args) const
    {
        QStringList parts;
        (appendArgument<A>(parts, args), ...);
        return parts.isEmpty() ? name() : name() + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }

private:
    template <class A, class V>
    static void appendArgument(QStringList &parts, const V &value)
    {
        using T = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<T, bool>)
            parts << (value ? QStringLiteral("true") : QStringLiteral("false"));
        else if constexpr (std::is_enum_v<T>)
            parts << QString::number(static_cast<long long>(value));
        else if constexpr (std::is_arithmetic_v<T>)
            parts << QString::number(value);
        else if constexpr (std::is_same_v<T, QString>)
            parts << value;
    }

    const char *m_name;
};

template <class Signature>
class Routine;

template <class R, class... A>
class Routine<R(A...)> : public RoutineBase
{
public:
    using Function = std::function<R(A...)>;

    explicit Routine(const char *name) : RoutineBase(name) {}

    void bind(Function function) { m_function = std::move(function); }
    const Function &function() const { return m_function; }
    bool isBound() const override { return bool(m_function); }
    void unbind() override { m_function = nullptr; }

    R operator()(A... args) const
    {
        if (RoutineLog *log = routineLog()) {
            // Arguments passed by non-const reference are results, not listed.
            log->called(*this, callText(valueOrSkip<A>(args)...));
            if (log->intercepts(*this))
                return interceptedResult(*log);
        }
        if (m_function)
            return m_function(std::forward<A>(args)...);
        if constexpr (!std::is_void_v<R>)
            return R();
    }

    // A callable that runs this routine, for a control's handler.
    Function caller() const
    {
        return [this](A... args) { return (*this)(std::forward<A>(args)...); };
    }

private:
    struct Skipped
    {
    };

    template <class Arg, class V>
    static decltype(auto) valueOrSkip(V &value)
    {
        if constexpr (std::is_lvalue_reference_v<Arg> && !std::is_const_v<std::remove_reference_t<Arg>>)
            return Skipped{};
        else
            return static_cast<const V &>(value);
    }

    R interceptedResult(const RoutineLog &log) const
    {
        if constexpr (std::is_void_v<R>) {
            (void)log;
        } else {
            const std::any result = log.resultOf(*this);
            if (const R *value = std::any_cast<R>(&result))
                return *value;
            return R();
        }
    }

    Function m_function;
};

} // namespace br
