#pragma once

#include <QString>

#include <functional>

namespace br {

// The accounting company that receives the voucher batch file is not a
// setting: its number is read from the name of the accounting database the
// till's connection string reaches ("F0012" is company 12).

// Characters 2 to 7 of the database name read as a number, rounded to a
// whole number and written in decimal digits without leading zeros; "0"
// when they are no number or the number does not fit 32 bits.
QString firmNoFromDatabaseName(const QString &databaseName);

// Shows a progress text to the operator, and an empty text when done.
using ProgressNotice = std::function<void(const QString &text)>;

// What a look-up found: the company number ("0" for no firm frame), and
// when the look-up failed, why, for the operator.
struct VismaFirmNoLookup
{
    QString firmNo = QStringLiteral("0");
    // The failure with the connection it concerns, passwords masked; empty
    // when the look-up worked (whatever name it read) or no string is set.
    QString failure;
};

// Connects with the connection string, every call bounded by timeLimit
// seconds, and reads the name of the database it reaches. Any failure (an
// unreachable server, a refused login, a time-out, a name that cannot be
// read) gives "0" with the failure; no string gives "0" without one.
// `progress` shows "Søker etter Visma-database..." while the connection is
// made and is cleared afterwards in every case.
VismaFirmNoLookup findVismaFirmNo(const QString &connectString, int timeLimit,
                                  const ProgressNotice &progress = {});

// At the start of every day-end run: gs().VismaFirmNo from the connection
// string in Options.ConnectStringOLEDB, within gs().AccountingQueryTimeout.
// The progress window shows the search's text, without its bar, while the
// connection is made, and is unloaded again in every case. Returns the
// failure of the look-up, empty when there was none.
QString GetVismaFirmNo();

} // namespace br
