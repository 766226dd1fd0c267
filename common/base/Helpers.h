#pragma once

#include "base/Value.h"

#include <QDateTime>
#include <QString>

namespace br {

// The small conversions every part of the system calls. Callers rely on the
// exact edges: Null and blanks, numbers with a decimal comma or point, the
// stored date (yyyymmdd) and time (HHMM) forms.

// "Is a number" as the Norwegian till's number test has it: a value of a
// numeric type, a value never set, or a text that isNorwegianNumber accepts.
// Null, dates and empty texts are not numbers.
bool IsNumber(const Value &value);

// Null, a value never set, an empty or blank text give " "; anything else
// its text with leading blanks removed (trailing blanks stay).
QString NullToSpace(const Value &value);

// A stored text as a text box shows it: Null, empty or blank (the single
// blank stored for an unset text) as an empty box, anything else exactly as
// stored, so the caret never lands before an invisible character.
QString boxText(const Value &stored);
// What a text box stores: exactly what the operator typed; an empty or blank
// box the single blank of an unset text, which shows as an empty box again.
QString storedBoxText(const QString &typed);

// Null, empty, blank and non-numeric values give the whole number 0; a
// number, or a numeric text, comes back unchanged.
Value NullToZero(const Value &value);

// Text or number to double; accepts a decimal point as well as a comma.
// Leaves " " in the argument for Null and non-numbers, and the text with its
// points turned into commas when it had any.
double ToDouble(Value &value);

// Number to text with a decimal point, for SQL texts and files. Leaves 0 in
// the argument for Null and non-numbers, and the text with its commas turned
// into points when it had any. Nothing is rounded or padded.
QString ToDotString(Value &value);

// The leading-number rule: the number a text starts with, as the platform's
// Val reads it. Blanks, tabs and line feeds are skipped wherever they stand;
// then an optional sign, digits with at most one point as the decimal
// separator (a comma ends the number) and an optional exponent after E or D
// ("1.5E2" and "1,5D2" give 150 and 1); or &H or &O and a hexadecimal or octal
// whole number ("&H1F" 31, "&O17" 15). Reading stops at the first character
// that cannot continue the number ("1.2.3" gives 1.2, "ja" 0); an exponent
// beyond the double's range gives an infinity.
double Val(const QString &text);

// The run-time errors of the conversions.
namespace ConversionErr {
constexpr int Overflow = 6;
constexpr int InvalidUseOfNull = 94;
} // namespace ConversionErr

// The same rule for a field's value: a number reads as itself, a yes/no
// value as -1 or 0, anything else by its text. Null is an error
// (NumberedError 94), and so is a text beyond the double's range (6).
double Val(const Value &value);

// Replaces every double quote, "(", ")", "@", ";" and "'" by a blank; the
// text keeps its length. Changes the argument and returns it.
QString StripIllegalChars(QString &text);

// The text without its leading and trailing spaces; tabs and other blank
// characters stay, as the files and the settings rules read them.
QString trimSpaces(const QString &text);

// Now to the whole second, and today at 00:00, from the program's clock.
QDateTime GetNow();
QDateTime GetToday();

// yyyymmdd of the date; 19000101 for anything not later than 1 January 2001 00:00.
qint32 DateToYMD(const QDateTime &date);
// The date of a yyyymmdd number; the empty date for numbers up to 10000000;
// a beep and today for a number that forms no date.
QDateTime YMDToDate(qint32 ymd);
// "HHMM" of the time of day.
QString TimeToHHMM(const QDateTime &time);

// Waits the given seconds, fractions included, without using the processor.
void Pause(double seconds);

// The system beep. Programs with a window set the real one; until then, and in
// tests, a beep is only counted.
void Beep();
void setBeepHandler(void (*handler)());
int beepCount();

} // namespace br
