/*
 * Explains a failed file operation from its system error number, as advice for the operator, as a
 * complete message and as a database-style number. fileFailureText puts the sentence of
 * fileFailureCause in front of the technical line, while fileFailureNumber has a switch of its
 * own, so a change to the grouping in one must be weighed in the other.
 */
#include "base/FileFailure.h"

#include <cerrno>
#include <cstring>

namespace br {

QString fileFailureCause(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Disken er full: frigjør plass på disken og prøv igjen. Det som var lagret før, er i "
                              "behold.");
    case EROFS:
    case EACCES:
    case EPERM:
        return QStringLiteral("Programmet kan ikke skrive til filen eller mappen: den er skrivebeskyttet, eller "
                              "programmet mangler rettigheter. Gi programmet lov til å skrive der, og prøv igjen.");
    case EIO:
        return QStringLiteral("Disken meldte en feil. Prøv igjen. Kommer feilen tilbake, kan disken være skadet: ta "
                              "en sikkerhetskopi og få disken sjekket.");
    case ETXTBSY:
    case EBUSY:
        return QStringLiteral("Filen er i bruk av et annet program. Lukk det programmet og prøv igjen.");
    default:
        return QString();
    }
}

QString fileFailureText(const QString &what, int error, const QString &systemText)
{
    // For error 0 strerror would describe success, so the caller's text is used; if that is empty
    // too, the line is `what` alone.
    const QString system = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : systemText;
    const QString line = system.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, system);
    const QString cause = fileFailureCause(error);
    return cause.isEmpty() ? line : cause + QLatin1Char('\n') + line;
}

int fileFailureNumber(int error, int otherwise)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 3026;
    case EIO:
        return 3043;
    case EROFS:
    case EACCES:
    case EPERM:
        return 3051;
    // A file in use has a sentence in fileFailureCause but no number here, so it gets the
    // caller's.
    default:
        return otherwise;
    }
}

} // namespace br
