#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace br {

// The year unpadded, then the month and the day as two digits each:
// 5 March 2005 gives "20050305", a year below 1000 a text of seven
// characters. No lower bound.
QString DateToYMDText(const QDate &D);

// A date number yyyymmdd as the Norwegian short date "dd.MM.yyyy", built
// from its digits (never through a locale): the day from digits 7 and 8,
// the month from 5 and 6, the year from 1 to 4; digits after the eighth are
// ignored. Empty for 10000000 or less, and for digits that form no date.
QString YMDToDateText(qint32 N);

// The date and time as the status lines write them: "dd.MM.yyyy HH:mm:ss".
QString statusDateTime(const QDateTime &when);

} // namespace br
