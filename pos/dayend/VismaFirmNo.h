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

// Connects with the connection string and reads the name of the database
// it reaches. Never fails: any failure (no string, an unreachable server, a
// refused login, a name that cannot be read) gives "0", which means no firm
// frame. `progress` shows "Søker etter Visma-database..." while the
// connection is made and is cleared afterwards in every case.
QString findVismaFirmNo(const QString &connectString, const ProgressNotice &progress = {});

// At the start of every day-end run: gs().VismaFirmNo from the connection
// string in Options.ConnectStringOLEDB.
void GetVismaFirmNo(const ProgressNotice &progress = {});

} // namespace br
