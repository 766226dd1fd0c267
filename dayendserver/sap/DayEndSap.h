#pragma once

#include <QString>

namespace br {

// Posts one day-end data set (its prefix; "" for the unnamed one) to the
// accounting company: logon, master data, one company transaction for every
// sale, the question, the archive. Leaves server().DayEndFailed true when the
// company refused part of it.
void DayEndSAP(const QString &Prefix);

} // namespace br
