#pragma once

#include <QDateTime>
#include <QString>

namespace br {

// The name prefix of a day-end data set with its tokens expanded at `now`:
// the first "NOW()" (in any letter case) becomes the date and time, then the
// first "DATE()" of the result the date. A token at the very start takes the
// short form with the day first (NOW() ddMMyyHHmmss, DATE() ddMMyyyy), one
// further in the sortable form (yyyyMMddHHmmss, yyyyMMdd). A second token of
// the same kind stays as it is. Blanks are kept; the file names trim them.
QString expandXmlPrefix(const QString &prefix, const QDateTime &now);

} // namespace br
