#pragma once

#include <QString>

namespace br {

// The two forms of whole numbers in the SAP road's messages and file names:
// plain digits ("123", "-5") and the sign position, a blank before a number
// of 0 or above (" 123", "-5").
QString plainDigits(qint64 n);
QString signPosition(qint64 n);

// A value sent rounded to two decimals: written with the pattern "###0.00"
// and read back.
double roundedTwoDecimals(double value);

} // namespace br
