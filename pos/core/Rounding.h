#pragma once

#include <QtGlobal>

#include <optional>

namespace br {

// The value rounded to the given decimals, a value exactly halfway going to
// the even neighbour. The value is taken as the decimal number it shows to 15
// significant digits, so 0.375 and 2.675 round as the amounts they stand for.
double roundHalfEven(double value, int decimals);

// The rules by the list position stored in Options: RoundOff for amounts
// (0 two decimals, 1 one decimal, 2 half krone, 3 whole krone), RoundOffPrice
// for unit prices (0, 1, 2 as for amounts, 3 the 90-øre rule, 4 whole krone).
// A setting outside these, or none (Null), rounds to two decimals, so that no
// caller books a whole total as rounding.
double roundAmountBy(double amount, std::optional<qint64> setting);
double roundPriceBy(double price, std::optional<qint64> setting);

// The same by the current Options row, read at each call.
double RoundAmount(double amount);
double RoundPrice(double price);

} // namespace br
