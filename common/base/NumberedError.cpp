#include "base/NumberedError.h"

namespace br {

NumberedError::NumberedError(int number, const QString &description)
    : std::runtime_error(QStringLiteral("%1 - %2").arg(number).arg(description).toStdString())
    , m_number(number)
    , m_description(description)
{
}

CaughtFailure currentFailure()
{
    try {
        throw;
    } catch (const NumberedError &e) {
        return {e.number(), e.description()};
    } catch (const std::exception &e) {
        return {0, QString::fromLocal8Bit(e.what())};
    }
}

} // namespace br
