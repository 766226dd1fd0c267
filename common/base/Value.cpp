#include "base/Value.h"

#include "base/NumberText.h"

#include <cmath>

namespace br {

Value Value::null()
{
    return Value(NullTag{});
}

Value::Type Value::type() const
{
    // The cast holds because Type lists its names in the order of the variant's alternatives; a
    // type added to one goes at the same place in the other.
    return static_cast<Type>(m_data.index());
}

bool Value::isNumericType() const
{
    const Type t = type();
    return t == Type::Boolean || t == Type::Integer || t == Type::Double;
}

bool Value::toBool() const
{
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_data);
    case Type::Integer:
        return std::get<qint64>(m_data) != 0;
    case Type::Double:
        return std::get<double>(m_data) != 0.0;
    case Type::Text: {
        const QString t = std::get<QString>(m_data).trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        // Other texts count by their number, so "-1" is true while "0" and a text that is no
        // number are false.
        return toDouble() != 0.0;
    }
    default:
        return false;
    }
}

qint64 Value::toInteger() const
{
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_data) ? -1 : 0;
    case Type::Integer:
        return std::get<qint64>(m_data);
    default:
        return static_cast<qint64>(std::nearbyint(toDouble()));
    }
}

double Value::toDouble() const
{
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_data) ? -1.0 : 0.0;
    case Type::Integer:
        return static_cast<double>(std::get<qint64>(m_data));
    case Type::Double:
        return std::get<double>(m_data);
    case Type::Text: {
        double d = 0.0;
        return parseNorwegianNumber(std::get<QString>(m_data), &d) ? d : 0.0;
    }
    case Type::DateTime:
        return emptyDate().msecsTo(std::get<QDateTime>(m_data)) / 86400000.0;
    default:
        return 0.0;
    }
}

QString Value::toText() const
{
    switch (type()) {
    case Type::Boolean:
        return std::get<bool>(m_data) ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Integer:
        return QString::number(std::get<qint64>(m_data));
    case Type::Double:
        return numberToNorwegianText(std::get<double>(m_data));
    case Type::Text:
        return std::get<QString>(m_data);
    case Type::DateTime: {
        const QDateTime dt = std::get<QDateTime>(m_data);
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default:
        return QString();
    }
}

QDateTime Value::toDateTime() const
{
    if (type() == Type::DateTime)
        return std::get<QDateTime>(m_data);
    // Texts are not parsed as dates. A number counts days from the empty date, rounded to a
    // millisecond: 1.5 gives 31 December 1899, 12:00.
    if (isNumericType())
        return emptyDate().addMSecs(static_cast<qint64>(std::llround(toDouble() * 86400000.0)));
    return emptyDate();
}

bool Value::operator==(const Value &other) const
{
    // Type and content must both match, so integer 1 differs from double 1.0, while two Nulls are
    // equal.
    return m_data == other.m_data;
}

QDateTime emptyDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace br
