/*
 * Turns a column name into the quoted label a message shows. Both public functions recognise a
 * payment key's account through cardKey, so they agree on which columns are such accounts. A
 * caller asks keyNameColumn where the key's name is stored, reads it, and hands it to
 * settingLabel. Column names match in any letter case.
 */
#include "sales/SettingLabels.h"

namespace br {

namespace {

struct Label
{
    const char *column;
    const char *label;
};

// The labels of the settings window, without their colons; the settings
// window's tests hold this table to the window's own.
const Label Labels[] = {
    {"DeptNo", "Avdelingsnummer for butikken"},
    {"StockNo", "Lagernummer for butikken"},
    {"SalesAccount", "Standard salgskonto"},
    {"DebitCostAccount", "Standard debet kost.konto"},
    {"CreditCostAccount", "Standard kredit kost.konto"},
    {"DifferenceAccount", "Mellomregning/differansekonto"},
    {"Long1", "Konto for avrunding"},
    {"DefaultCustomerID", "Standard kundenummer"},
    {"DefaultVATCode", "Std. avgiftskode for salg"},
    {"DefaultVATRate", "Std. mva-sats"},
    {"CashBalance", "Kontantbeholdning"},
    {"DetailedCustomerTransactionsAccount", "Motkonto for reskontroføring"},
    {"OrdTp", "Ordretype for EDI-ordre"},
    {"VoTp", "Bilagsart for kontantsalg"},
    {"CashAccount", "Konto for Kontanter"},
    {"BankAccount", "Konto for Bank"},
    {"IOUAccount", "Konto for tilgodelapp"},
    {"SAPSalesPriceList", "Prisliste for utsalgspris (SAP)"},
    {"SAPCostPriceList", "Prisliste for kostpris (SAP)"},
};

// Card1Account .. Card7Account: the key's number, else 0.
int cardKey(const QString &column)
{
    // Twelve characters leave just one between "Card" and "Account", and they keep column[4]
    // within the text. Card6Account gives 6, Card8Account gives 0.
    if (column.size() == 12 && column.startsWith(QLatin1String("Card"), Qt::CaseInsensitive)
        && column.endsWith(QLatin1String("Account"), Qt::CaseInsensitive) && column[4] >= u'1' && column[4] <= u'7')
        return column[4].unicode() - u'0';
    return 0;
}

} // namespace

QString keyNameColumn(const QString &column)
{
    if (const int key = cardKey(column))
        return QStringLiteral("Card%1Name").arg(key);
    if (column.compare(QLatin1String("IOUAccount"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("IOUName");
    return QString();
}

QString settingLabel(const QString &column, const QString &keyName)
{
    QString label;
    // A key name counts only for a key's account: "Visa" given with CashAccount is ignored. With a
    // blank name, Card6Account becomes "Konto for betalingsmiddel 6", while IOUAccount finds its
    // label in the table.
    if (!keyNameColumn(column).isEmpty() && !keyName.trimmed().isEmpty())
        label = QStringLiteral("Konto for %1").arg(keyName.trimmed());
    else if (const int key = cardKey(column))
        label = QStringLiteral("Konto for betalingsmiddel %1").arg(key);
    // The empty test keeps a label already made from the key, and lets the first match in the
    // table stand.
    for (const Label &l : Labels)
        if (label.isEmpty() && column.compare(QLatin1String(l.column), Qt::CaseInsensitive) == 0)
            label = QString::fromUtf8(l.label);
    return QStringLiteral("'%1'").arg(label.isEmpty() ? column : label);
}

} // namespace br
