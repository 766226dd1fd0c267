/*
 * Turns a system error number into a Norwegian sentence for the operator, with advice chosen by
 * cause and the system's own wording added as detail.
 */
#include "base/DiskFailure.h"

#include "base/NumberedError.h"

#include <cerrno>
#include <cstring>

namespace br {

bool isDiskFull(int systemErrno)
{
    // A used-up quota counts as full, since freeing space helps in both cases.
    return systemErrno == ENOSPC || systemErrno == EDQUOT;
}

QString fileWriteFailure(const QString &what, int systemErrno)
{
    QString lead;
    if (isDiskFull(systemErrno))
        lead = QStringLiteral("Disken er full, så %1 kan ikke skrives. Frigjør plass på disken og prøv igjen.").arg(what);
    else if (systemErrno == EROFS || systemErrno == EACCES || systemErrno == EPERM)
        lead = QStringLiteral("Kan ikke skrive %1: filen eller mappen er skrivebeskyttet, eller programmet mangler "
                              "rettigheter. Gi programmet lov til å skrive der, og prøv igjen.")
                   .arg(what);
    else if (systemErrno == EIO)
        lead = QStringLiteral("Disken meldte en feil da %1 skulle skrives. Prøv igjen; gjentar feilen seg, kan disken "
                              "være skadet: ta en sikkerhetskopi og få disken sjekket.")
                   .arg(what);
    else if (systemErrno == EBUSY || systemErrno == ETXTBSY)
        lead = QStringLiteral("Kan ikke skrive %1: et annet program holder filen. Lukk det programmet og prøv igjen.")
                   .arg(what);
    else
        lead = QStringLiteral("Kan ikke skrive %1.").arg(what);
    // strerror answers in the locale's encoding, hence fromLocal8Bit. Error 0 names no cause, so
    // the general sentence then goes out without a detail.
    return systemErrno != 0 ? withDetail(lead, QString::fromLocal8Bit(std::strerror(systemErrno))) : lead;
}

} // namespace br
