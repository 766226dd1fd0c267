/*
 * Keeps one Options row in a map by lower-case column name and hands its values out as number,
 * whole number, text or switch. The typed readers all go through value(), so a misspelt column
 * throws instead of passing for 0 or not set.
 */
#include "dayend/OptionsSnapshot.h"

#include "db/Database.h"
#include "db/DbError.h"
#include "base/Helpers.h"
#include "db/Recordset.h"

namespace br {

OptionsSnapshot::OptionsSnapshot(const Recordset &options)
{
    for (int i = 0; i < options.fieldCount(); ++i)
        m_values[options.fieldName(i).toLower()] = options.value(i);
}

OptionsSnapshot OptionsSnapshot::read(Database &db)
{
    auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM Options"), dbOpenSnapshot);
    if (rs->Eof())
        throw DbError(3021, QStringLiteral("Tabellen Options har ingen rad."));
    return OptionsSnapshot(*rs);
}

Value OptionsSnapshot::value(const QString &column) const
{
    const auto it = m_values.find(column.toLower());
    if (it == m_values.end())
        throw DbError(3265, QStringLiteral("Finner ikke feltet %1 i Options.").arg(column));
    return it->second;
}

double OptionsSnapshot::number(const QString &column) const
{
    return NullToZero(value(column)).toDouble();
}

qint64 OptionsSnapshot::whole(const QString &column) const
{
    return NullToZero(value(column)).toInteger();
}

QString OptionsSnapshot::text(const QString &column) const
{
    return value(column).toText();
}

bool OptionsSnapshot::isSet(const QString &column) const
{
    const Value v = value(column);
    // The -1 rule is for columns that come back as numbers; a value already typed Boolean is taken
    // as it stands.
    if (v.type() == Value::Type::Boolean)
        return v.toBool();
    return number(column) == -1;
}

void OptionsSnapshot::set(const QString &column, const Value &value)
{
    // Lower-cased as in the constructor, or value() would not find the column.
    m_values[column.toLower()] = value;
}

} // namespace br
