/*
 * Turns the contents of the program folder into the list of data sets waiting to be run.
 * matchingFiles gives sorted names, and dataSetEntries relies on that order to drop repeated
 * prefixes by looking only at the previous one.
 */
#include "dayendserver/DataSetFiles.h"

#include "base/Paths.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace br {

QStringList matchingFiles(const QString &folder, const QString &pattern)
{
    const QString glob = pattern.isEmpty() ? QStringLiteral("*DayEnd*.xml") : pattern;
    // A file name holds no "/", so the path rules of the conversion never apply.
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(glob),
                                   QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (match.match(name).hasMatch())
            names << name;
    // The second, case-sensitive comparison settles names that differ only in case, so their order
    // does not depend on how the folder lists them.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int blind = a.compare(b, Qt::CaseInsensitive);
        return blind != 0 ? blind < 0 : a < b;
    });
    return names;
}

DataSetFilePaths findDataSetFiles(const QString &folder, const QString &prefix)
{
    return {findFileIgnoringCase(folder, prefix + QStringLiteral("DayEndSales.XML")),
            findFileIgnoringCase(folder, prefix + QStringLiteral("DayEndSalesLines.XML"))};
}

QString unnamedDataSetEntry()
{
    return QStringLiteral("<Uten navn>");
}

QStringList dataSetEntries(const QString &folder, const QStringList &names)
{
    QStringList entries;
    if (findDataSetFiles(folder, QString()).complete())
        entries << unnamedDataSetEntry();
    QString last;
    for (const QString &name : names) {
        // A lines file gives no entry, as "DayEndSalesLines.xml" does not contain this text.
        // "07DayEndSales.XML" is found at 2 and gives "07"; a hit at 0 is the unnamed data set,
        // added above.
        const qsizetype at = name.indexOf(QLatin1String("DayEndSales.xml"), 0, Qt::CaseInsensitive);
        if (at <= 0)
            continue;
        const QString prefix = name.left(at);
        if (prefix != last) {
            entries << prefix;
            last = prefix;
        }
    }
    return entries;
}

} // namespace br
