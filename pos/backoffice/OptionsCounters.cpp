/*
 * Holds the table of the dialog's number boxes and judges what is typed in one of them against its
 * entry. The table is built on first use by makeFields, which lists the entries and then marks, by
 * column name, those that are texts with SAP and those that have a name box. numberFieldRefusal
 * takes one entry and the typed text, and returns either an empty string or a Norwegian message
 * that names the field and says what may be written. It only judges: no control is read and no
 * column is written here.
 */
#include "backoffice/OptionsCounters.h"

#include "core/Schema.h"

#include "base/NumberText.h"

#include <QRegularExpression>

namespace br {

namespace {

using K = OptionsNumberKind;

// 16-bit columns (order type, voucher type).
constexpr qint64 HighestShort = 32767;

std::vector<OptionsNumberField> makeFields()
{
    // An entry that stops after its label takes the defaults of OptionsNumberField: a whole number
    // from 0 to 2147483647 that may be left empty. The Next... counters spell out the members up
    // to emptyAllowed, to lower the limit to HighestCounter and refuse an empty box.
    std::vector<OptionsNumberField> fields = {
        // Diverse
        {"RateEUR", "tbRateEUR", "Omregningskurs for EUR 1,00", K::Amount},
        {"RateUSD", "tbRateUSD", "Omregningskurs for USD 1,00", K::Amount},
        {"ReceiptDestination", "tbReceiptDestination", "Kvittering skrives til"},
        {"ReceiptCopies", "tbReceiptCopies", "Antall kopier av kvittering"},
        {"Long4", "tbInvoiceDestination", "Kredittsalg skrives til"},
        {"Long3", "tbInvoiceCopies", "Antall kopier av kredittsalg"},
        // Tekster
        {"MetoDisplayCommPort", "tbMetoDisplayCommPort", "Kommunikasjonsport for display og skriver"},
        {"Long2", "tbMetoDrawerCommPort", "Kommunikasjonsport for skuff"},
        // Regnskap. The department is a code, text in its column and in the
        // accounting systems ("AVD1"): no number field.
        {"StockNo", "tbStockNo", "Lagernummer for butikken"},
        {"SalesAccount", "tbSalesAccount", "Standard salgskonto"},
        {"DebitCostAccount", "tbDebitCostAccount", "Standard debet kost.konto"},
        {"CreditCostAccount", "tbCreditCostAccount", "Standard kredit kost.konto"},
        {"DifferenceAccount", "tbDifferenceAccount", "Mellomregning/differansekonto"},
        {"Long1", "tbVariationAccount", "Konto for avrunding"},
        {"DefaultCustomerID", "tbDefaultCustomerID", "Standard kundenummer", K::Whole, 1},
        {"DefaultVATCode", "tbDefaultVATCode", "Std. avgiftskode for salg"},
        {"DefaultVATRate", "tbDefaultVATRate", "Std. mva-sats", K::Amount},
        {"NextDayEndNo", "tbNextDayEndNo", "Neste dagsrapport", K::Whole, 0, HighestCounter, false},
        {"NextReceiptNo", "tbNextReceiptNo", "Neste bongnr.", K::Whole, 0, HighestCounter, false},
        {"NextVoucherNo", "tbNextVoucherNo", "Neste bilagsnr.", K::Whole, 0, HighestCounter, false},
        {"NextCustomerNo", "tbNextCustomerNo", "Neste kundenr.", K::Whole, 0, HighestCounter, false},
        {"CashBalance", "tbCashBalance", "Kontantbeholdning", K::Amount},
        {"DetailedCustomerTransactionsAccount", "tbDetailedCustomerTransactionsAccount",
         "Motkonto for reskontroføring"},
        {"OrdTp", "tbOrdTp", "Ordretype for EDI-ordre", K::Whole, 0, HighestShort},
        {"VoTp", "tbVoTp", "Bilagsart for kontantsalg", K::Whole, 0, HighestShort},
        {"CashAccount", "tbCashAccount", "Konto for Kontanter"},
        {"BankAccount", "tbBankAccount", "Konto for Bank"},
        {"Card1Account", "tbCard1Account", "Konto for betalingsmiddel 1"},
        {"Card2Account", "tbCard2Account", "Konto for betalingsmiddel 2"},
        {"Card3Account", "tbCard3Account", "Konto for betalingsmiddel 3"},
        {"Card4Account", "tbCard4Account", "Konto for betalingsmiddel 4"},
        {"Card5Account", "tbCard5Account", "Konto for betalingsmiddel 5"},
        {"Card6Account", "tbCard6Account", "Konto for betalingsmiddel 6"},
        {"Card7Account", "tbCard7Account", "Konto for betalingsmiddel 7"},
        {"IOUAccount", "tbIOUAccount", "Konto for tilgodelapp"},
        {"SAPSalesPriceList", "tbSAPSalesPriceList", "Prisliste for utsalgspris (SAP)"},
        {"SAPCostPriceList", "tbSAPCostPriceList", "Prisliste for kostpris (SAP)"},
    };
    // In card order, since the loop below picks a name by the digit in the column.
    static const char *const cardNames[] = {"tbCard1Name", "tbCard2Name", "tbCard3Name", "tbCard4Name",
                                            "tbCard5Name", "tbCard6Name", "tbCard7Name"};
    for (OptionsNumberField &f : fields) {
        // The account columns come from sapTextAccountColumns, the list by which saveOptions also
        // stores codes as typed, so the check and the save agree on them.
        const QLatin1String column(f.column);
        // An SAP company's account codes are texts too ("1900-01").
        if (column == QLatin1String("DefaultCustomerID") || column == QLatin1String("DefaultVATCode")
            || column == QLatin1String("BankAccount") || sapTextAccountColumns().contains(QString(column)))
            f.textWithSAP = true;
        // The card's digit is the fifth character: "Card3Account" has '3' there, '3' - '1' is 2,
        // and cardNames[2] is "tbCard3Name". A column that starts with "Card" must have a digit
        // from 1 to 7 in that place, or the index leaves the array.
        if (column == QLatin1String("IOUAccount"))
            f.nameControl = "tbIOUName";
        else if (column.startsWith(QLatin1String("Card")))
            f.nameControl = cardNames[f.column[4] - '1'];
    }
    return fields;
}

} // namespace

const std::vector<OptionsNumberField> &optionsNumberFields()
{
    static const std::vector<OptionsNumberField> fields = makeFields();
    return fields;
}

// An accepted text returns early with an empty string; whatever reaches the last line is refused.
QString numberFieldRefusal(const OptionsNumberField &field, const QString &label, const QString &typed, bool useSAP)
{
    // Comes before the test for an empty box, so with SAP such a field takes that too, whatever
    // emptyAllowed says.
    if (useSAP && field.textWithSAP)
        return QString();
    const QString name = QStringLiteral("'%1'").arg(label);
    const QString orEmpty = field.emptyAllowed ? QStringLiteral(", eller la feltet stå tomt") : QString();
    const QString advice =
        field.kind == K::Whole
            ? QStringLiteral("Skriv et helt tall fra %1 til %2%3.").arg(field.lowest).arg(field.highest).arg(orEmpty)
            : QStringLiteral("Skriv et tall fra 0 og oppover, med desimalkomma (for eksempel 1 500,50)%1.")
                  .arg(orEmpty);
    const QString text = typed.trimmed();
    // The amount pattern below also matches an empty text, so an empty box has to be settled
    // first.
    if (text.isEmpty())
        return field.emptyAllowed ? QString() : QStringLiteral("%1 er tomt. %2").arg(name, advice);

    if (field.kind == K::Whole) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        if (digits.match(text).hasMatch()) {
            // A text of twenty nines is digits only but overflows: toLongLong gives 0 and clears
            // ok. Without ok it would pass as 0 where lowest is 0.
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            if (ok && n >= field.lowest && n <= field.highest)
                return QString();
        }
    } else {
        // Digits are grouped by three: "10.50" is no amount, where the
        // number rule alone would read it as 1050.
        static const QRegularExpression amount(
            QStringLiteral("^([0-9]{1,3}([. \\x{00A0}][0-9]{3})+|[0-9]*)(,[0-9]+)?$"));
        // "1 500,50" matches as a group and decimals, "1500,50" and ",50" without groups; a minus
        // sign never matches. The parsed number itself is not used, only whether it could be read.
        double number = 0;
        if (amount.match(text).hasMatch() && parseNorwegianNumber(text, &number))
            return QString();
    }
    // A whole number is named as the till writes numbers, anything else as
    // typed (an amount always as typed: "10.50" is not refused as 1050).
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$"));
    const QString shown = field.kind == K::Whole && plainNumber.match(text).hasMatch()
                              ? numberToNorwegianText(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble())
                              : QStringLiteral("'%1'").arg(text);
    // One arg call with three texts fills the places in a single pass, so a "%3" typed in the box
    // is shown and not filled in.
    return QStringLiteral("%1 kan ikke være %2. %3").arg(name, shown, advice);
}

} // namespace br
