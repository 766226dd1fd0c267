#pragma once

#include "base/Value.h"

#include <QString>

#include <optional>
#include <vector>

namespace br {

// The settings that hold an account, and how every day-end road reads them.
// The settings window stores an emptied account box as 0 and an older one
// as Null or a blank text, so Null, an empty or blank text and 0 all mean
// "no account" on every road; no road writes a row on one.


// Null, an empty or blank text, or a number equal to 0.
bool isNoAccount(const Value &setting);

// An account a voucher file can post on: a whole number above 0. Empty for
// no account and for what no ledger account can be (a negative number, a
// fraction, a text).
std::optional<qint64> ledgerAccount(const Value &setting);

// An account code of an accounting system that names its accounts by text:
// the trimmed text, empty for no account.
std::optional<QString> accountCode(const Value &setting);

} // namespace br
