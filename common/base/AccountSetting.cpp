/*
 * Reads an account setting as absent, as a ledger number or as a text code; isNoAccount is the
 * first gate of both readers.
 */
#include "base/AccountSetting.h"

#include "base/Helpers.h"

#include <cmath>

namespace br {

bool isNoAccount(const Value &setting)
{
    if (setting.isNull() || setting.isEmpty())
        return true;
    if (setting.isText() && setting.toText().trimmed().isEmpty())
        return true;
    return IsNumber(setting) && setting.toDouble() == 0.0;
}

std::optional<qint64> ledgerAccount(const Value &setting)
{
    if (isNoAccount(setting) || !IsNumber(setting))
        return std::nullopt;
    const double n = setting.toDouble();
    // Written as a negated test so that NaN is turned away too; 1920.5 fails because its floor is
    // 1920.
    if (!(n > 0) || n != std::floor(n))
        return std::nullopt;
    return qint64(n);
}

std::optional<QString> accountCode(const Value &setting)
{
    if (isNoAccount(setting))
        return std::nullopt;
    return setting.toText().trimmed();
}

} // namespace br
