#pragma once

#include <QString>

namespace br {

// The counters of the settings row that the till advances by one each time
// it takes a number (receipts, vouchers, day-ends, customers), with the
// control that edits each and its label.
struct OptionsCounter
{
    const char *column;
    const char *control;
    const char *label;
};
const OptionsCounter (&optionsCounters())[4];

// The highest value a counter may hold: the till stores the next number in
// the same 32-bit column, so it must still fit after one step.
inline constexpr qint64 HighestCounter = 2147483646;

// Why a typed counter cannot be saved, naming the field; empty when the
// till can take the number and advance it. Only a whole number from 0 to
// HighestCounter is taken (blanks around it aside): an empty box, a
// fraction, a sign, letters or any other text is refused.
QString counterRefusal(const OptionsCounter &counter, const QString &typed);

} // namespace br
