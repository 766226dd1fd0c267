/*
 * Builds the exception's text as number, dash and description, and keeps both parts.
 */
#include "DbError.h"

namespace br {

DbError::DbError(int number, const QString &description)
    : std::runtime_error(QString::number(number).append(QLatin1String(" - ")).append(description).toStdString())
    , m_number(number)
    , m_description(description)
{
}

} // namespace br
