/*
 * Field reads and assignments go to the recordset by name at the time they are made, so a FieldRef
 * keeps no value itself; Index, setIndex and Seek raise 3251 here unless a cursor overrides them.
 */
#include "db/Recordset.h"

namespace br {

// The recordset must outlive the FieldRef, which holds a plain reference to it.
FieldRef::operator Value() const
{
    return m_rs.value(m_name);
}

Value FieldRef::value() const
{
    return m_rs.value(m_name);
}

FieldRef &FieldRef::operator=(const Value &v)
{
    m_rs.setValue(m_name, v);
    return *this;
}

Recordset::~Recordset() = default;

QString Recordset::Index() const
{
    throw DbError(DbErr::NotSupported, QStringLiteral("Operasjonen støttes ikke for denne typen objekt."));
}

void Recordset::setIndex(const QString &)
{
    throw DbError(DbErr::NotSupported, QStringLiteral("Operasjonen støttes ikke for denne typen objekt."));
}

void Recordset::Seek(const QString &, const std::vector<Value> &)
{
    throw DbError(DbErr::NotSupported, QStringLiteral("Operasjonen støttes ikke for denne typen objekt."));
}

} // namespace br
