#pragma once

#include <QString>
#include <QStringList>

namespace br {

// The one look-up of the server's files: names match without regard to
// case, and a name is always used as the folder has it.

// The names of the folder's files that match the pattern ("*" any run of
// characters, "?" one), in alphabetical order without regard to case. An
// empty pattern lists the day-end files, "*DayEnd*.xml".
QStringList matchingFiles(const QString &folder, const QString &pattern);

// The two files of a data set: the prefix followed by "DayEndSales.XML" and
// "DayEndSalesLines.XML", as paths under their real names; each empty when
// the folder has no such file.
struct DataSetFilePaths
{
    QString sales;
    QString lines;
    bool complete() const { return !sales.isEmpty() && !lines.isEmpty(); }
};
DataSetFilePaths findDataSetFiles(const QString &folder, const QString &prefix);

// The entry of the unnamed data set in the list.
QString unnamedDataSetEntry();

// The list of waiting data sets from the listed names: "<Uten navn>" first
// when the folder holds both files of the unnamed data set, then each prefix
// of a name holding "DayEndSales.xml" (any case), the name's own case kept,
// once for a run of equal prefixes.
QStringList dataSetEntries(const QString &folder, const QStringList &names);

} // namespace br
