#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <variant>

namespace br {

// A value as the database, a field of a window or the operator hands it over.
// Null (a database Null) and Empty (never set) are distinct from each other
// and from the empty text, as the helpers and the schema rely on it.
class Value
{
public:
    enum class Type { Empty, Null, Boolean, Integer, Double, Text, DateTime };

    Value() = default;
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(static_cast<qint64>(i)) {}
    Value(qint64 i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const QString &s) : m_data(s) {}
    Value(const char *s) : m_data(QString::fromUtf8(s)) {}
    Value(const QDateTime &dt) : m_data(dt) {}

    static Value null();

    Type type() const;
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isText() const { return type() == Type::Text; }
    bool isDateTime() const { return type() == Type::DateTime; }
    // Numeric type (Boolean counts, as True is -1 and False 0).
    bool isNumericType() const;

    bool toBool() const;          // non-zero numbers and "True"/"-1" texts are true
    qint64 toInteger() const;     // numbers rounded half to even, texts by the Norwegian rules
    double toDouble() const;      // Null, Empty and non-numbers give 0
    QString toText() const;       // numbers with a decimal comma; Null and Empty give ""
    QDateTime toDateTime() const; // the empty date for non-dates

    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }

private:
    struct NullTag
    {
        bool operator==(const NullTag &) const { return true; }
    };
    explicit Value(NullTag n) : m_data(n) {}

    std::variant<std::monostate, NullTag, bool, qint64, double, QString, QDateTime> m_data;
};

// The date-time value 0 of the date scale: 30 December 1899, 00:00. Callers
// take it as no date at all.
QDateTime emptyDate();

} // namespace br
