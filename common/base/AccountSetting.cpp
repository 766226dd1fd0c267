#include "base/AccountSetting.h"

#include "base/Helpers.h"

#include <cmath>

namespace br {

const std::vector<AccountSettingName> &accountSettings()
{
    static const std::vector<AccountSettingName> settings = [] {
        std::vector<AccountSettingName> s{
            {QStringLiteral("SalesAccount"), QStringLiteral("Standard salgskonto")},
            {QStringLiteral("DebitCostAccount"), QStringLiteral("Standard debet kost.konto")},
            {QStringLiteral("CreditCostAccount"), QStringLiteral("Standard kredit kost.konto")},
            {QStringLiteral("DifferenceAccount"), QStringLiteral("Mellomregning/differansekonto")},
            {QStringLiteral("Long1"), QStringLiteral("Konto for avrunding")},
            {QStringLiteral("DetailedCustomerTransactionsAccount"), QStringLiteral("Motkonto for reskontroføring")},
            {QStringLiteral("CashAccount"), QStringLiteral("Konto for Kontanter")},
            {QStringLiteral("BankAccount"), QStringLiteral("Konto for Bank")},
        };
        for (int i = 1; i <= 7; ++i)
            s.push_back({QStringLiteral("Card%1Account").arg(i), QStringLiteral("Konto for betalingsmiddel %1").arg(i)});
        s.push_back({QStringLiteral("IOUAccount"), QStringLiteral("Konto for tilgodelapp")});
        return s;
    }();
    return settings;
}

QString accountSettingLabel(const QString &column)
{
    for (const AccountSettingName &s : accountSettings())
        if (s.column.compare(column, Qt::CaseInsensitive) == 0)
            return s.label;
    return column;
}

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
