/*
 * Builds errors that carry a number, and turns caught failures into text for the operator.
 */
#include "base/NumberedError.h"

#include <QStringList>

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
        // Rethrows the exception being handled to sort it by type, so this may only be called
        // while a catch block runs; otherwise the bare throw ends the program. NumberedError is
        // caught first because it is a std::exception too.
        throw;
    } catch (const NumberedError &e) {
        return {e.number(), e.description()};
    } catch (const std::exception &e) {
        return {0, QString::fromLocal8Bit(e.what())};
    }
}

QString withDetail(const QString &lead, const QString &detail)
{
    QStringList lines;
    for (const QString &line : detail.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << QString(trimmed).replace(u'\t', u' ');
    }
    if (lines.isEmpty())
        return lead;
    return lead + u'\n' + lines.join(u'\n');
}

} // namespace br
