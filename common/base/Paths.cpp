/*
 * Turns paths from settings into local ones, joins them and finds files by name without regard to
 * case.
 */
#include "base/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace br {

QString localPath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:\Data\x.ini" becomes "/Data/x.ini", while "C:x.ini" becomes the relative "x.ini".
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter())
        p = p.mid(2);
    return p;
}

QString joinPath(const QString &folder, const QString &name)
{
    QString f = localPath(folder);
    QString n = localPath(name);
    // Stops at one character so that the root "/" is not emptied, which would make the result
    // relative.
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    while (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    if (f.isEmpty())
        return n;
    if (f == QLatin1String("/"))
        return f + n;
    return f + QLatin1Char('/') + n;
}

QString driveRootFolder()
{
    const QString root = qEnvironmentVariable("BRASTELPOS_ROOT");
    // A variable set to an empty text counts as not set.
    return root.isEmpty() ? QStringLiteral("/etc") : root;
}

QString findFileIgnoringCase(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // QDir::Hidden is needed for names that begin with a point.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

} // namespace br
