/*
 * Turns the settings row into what the dialog's controls show and back again, driven by one table.
 * An entry of optionsColumns ties a column to a control and names a load rule and a save rule;
 * loadOptionsValue and saveOptionsValue carry out one rule on one value and touch no row.
 * loadOptions runs the table over the current row and returns the contents by column name, and
 * saveOptions writes such contents back in a single edit. The two rules of an entry must fit each
 * other, since what one writes the other reads next time.
 */
#include "backoffice/OptionsRecord.h"

#include "base/Helpers.h"
#include "core/Schema.h"
#include "db/Recordset.h"

#include <cassert>

namespace br {

namespace {

using L = OptionsLoad;
using S = OptionsSave;

std::vector<OptionsColumn> makeColumns()
{
    // The column and the control do not always share a name: Long1 to Long4 belong to the boxes
    // for the rounding account, the drawer port, and the invoice copies and destination. FgColor
    // and BgColor share the one control tbColorSample and are told apart by the foreground flag
    // set below.
    std::vector<OptionsColumn> columns = {
    {"RoundOff", "ComboRoundOff", L::ListPosition, S::ListPosition},
    {"RoundOffPrice", "ComboRoundOffPrice", L::ListPosition, S::ListPosition},
    {"AutoNewLine", "CheckAutoNewLine", L::TickIfTrue, S::TrueFalse},
    {"DynamicFindProduct", "CheckDynamicFindProduct", L::TickIf1, S::OneZero},
    {"ProductNotFound", "CheckProductNotFound", L::TickIf1, S::OneZero},
    {"NarrowPrint", "CheckNarrowPrint", L::TickIfTrue, S::TrueFalse},
    {"MandatorySelBuy", "CheckMandatorySelBuy", L::AsStored, S::AsShown},
    {"SelBuyPwd", "CheckSelBuyPwd", L::AsStored, S::AsShown},
    {"MetoDisplaySetup", "CheckMetoDisplaySetup", L::TickIfTrue, S::TrueFalse},
    {"CreditToWinPrinter", "CheckCreditToWinPrinter", L::TickIfTrue, S::TrueFalse},
    {"BAXI", "CheckBaxi", L::TickIfTrue, S::TrueFalse},
    {"GrossPrices", "CheckGrossPrices", L::LeadingNumber, S::BoxValue},
    {"CreditToOrder", "CheckCreditToOrder", L::TickIfTrue, S::TrueFalse},
    {"DetailedCustomerTransactions", "CheckDetailedCustomerTransactions", L::TickIfTrue, S::TrueFalse},
    {"ProjectRef", "CheckProjectRef", L::TickIfTrue, S::TrueFalse},
    {"YourRef", "CheckYourRef", L::TickIfTrue, S::TrueFalse},
    {"CostAccounting", "CheckCostAccounting", L::TickIfTrue, S::TrueFalse},
    {"Epson", "CheckEpson", L::TickIfTrue, S::TrueFalse},
    {"MetoPrinterSetup", "CheckMetoPrinterSetup", L::TickIfTrue, S::TrueFalse},
    {"MetoDrawerSetup", "CheckMetoDrawerSetup", L::TickIfTrue, S::TrueFalse},
    {"ViewCostPrice", "CheckViewCostPrice", L::TickIfTrue, S::TrueFalse},
    {"CashRef", "CheckCashRef", L::TickIfTrue, S::TrueFalse},
    {"BankRef", "CheckBankRef", L::TickIfTrue, S::TrueFalse},
    {"Card1Ref", "CheckCard1Ref", L::TickIfTrue, S::TrueFalse},
    {"Card2Ref", "CheckCard2Ref", L::TickIfTrue, S::TrueFalse},
    {"Card3Ref", "CheckCard3Ref", L::TickIfTrue, S::TrueFalse},
    {"Card4Ref", "CheckCard4Ref", L::TickIfTrue, S::TrueFalse},
    {"Card5Ref", "CheckCard5Ref", L::TickIfTrue, S::TrueFalse},
    {"Card6Ref", "CheckCard6Ref", L::TickIfTrue, S::TrueFalse},
    {"Card7Ref", "CheckCard7Ref", L::TickIfTrue, S::TrueFalse},
    {"IOURef", "CheckIOURef", L::TickIfTrue, S::TrueFalse},
    {"TotalText", "tbTotalText", L::Text, S::Text},
    {"CompanyInfo", "tbCompanyInfo", L::Text, S::Text},
    {"TopText1", "tbTopText1", L::Text, S::Text},
    {"TopText2", "tbTopText2", L::Text, S::Text},
    {"TopText3", "tbTopText3", L::Text, S::Text},
    {"TopText4", "tbTopText4", L::Text, S::Text},
    {"TotalText1", "tbTotalText1", L::Text, S::Text},
    {"TotalText2", "tbTotalText2", L::Text, S::Text},
    {"TotalText3", "tbTotalText3", L::Text, S::Text},
    {"TotalText4", "tbTotalText4", L::Text, S::Text},
    {"TotalText5", "tbTotalText5", L::Text, S::Text},
    {"TotalText6", "tbTotalText6", L::Text, S::Text},
    {"TotalText7", "tbTotalText7", L::Text, S::Text},
    {"MetoDisplayCommPort", "tbMetoDisplayCommPort", L::Text, S::LeadingNumber},
    {"Long2", "tbMetoDrawerCommPort", L::Text, S::LeadingNumber},
    {"ProductImportQuery", "tbProductImportQuery", L::Text, S::Text},
    {"ProductSort", "tbProductSort", L::Text, S::Text},
    {"PriceImportQuery", "tbPriceImportQuery", L::Text, S::Text},
    {"ScanCodeImportQuery", "tbScanCodeImportQuery", L::Text, S::Text},
    {"ReceiptPrinterName", "tbReceiptPrinter", L::Text, S::None},
    {"DefaultPrinterName", "tbDefaultPrinter", L::Text, S::None},
    {"CustomerImportQuery", "tbCustomerImportQuery", L::Text, S::Text},
    {"CustomerSort", "tbCustomerSort", L::Text, S::Text},
    {"SelBuyImportQuery", "tbSelBuyImportQuery", L::Text, S::Text},
    {"ConnectString", "tbConnectString", L::Text, S::Text},
    {"ConnectStringOLEDB", "tbConnectStringOLEDB", L::Text, S::Text},
    {"ReceiptCopies", "tbReceiptCopies", L::Text, S::LeadingNumber},
    {"ReceiptDestination", "tbReceiptDestination", L::Text, S::LeadingNumber},
    {"Long3", "tbInvoiceCopies", L::Text, S::LeadingNumber},
    {"Long4", "tbInvoiceDestination", L::Text, S::LeadingNumber},
    {"DeptNo", "tbDeptNo", L::Text, S::Text},
    {"StockNo", "tbStockNo", L::ZeroText, S::Zero},
    {"SalesAccount", "tbSalesAccount", L::Text, S::Zero},
    {"Long1", "tbVariationAccount", L::Text, S::Zero},
    {"DifferenceAccount", "tbDifferenceAccount", L::Text, S::Zero},
    {"CashAccount", "tbCashAccount", L::Text, S::LeadingNumber},
    {"BankAccount", "tbBankAccount", L::Text, S::Text},
    {"Card1Name", "tbCard1Name", L::Text, S::Text},
    {"Card2Name", "tbCard2Name", L::Text, S::Text},
    {"Card3Name", "tbCard3Name", L::Text, S::Text},
    {"Card4Name", "tbCard4Name", L::Text, S::Text},
    {"Card5Name", "tbCard5Name", L::Text, S::Text},
    {"Card6Name", "tbCard6Name", L::Text, S::Text},
    {"Card7Name", "tbCard7Name", L::Text, S::Text},
    {"IOUName", "tbIOUName", L::Text, S::Text},
    {"Card1Account", "tbCard1Account", L::Text, S::LeadingNumber},
    {"Card2Account", "tbCard2Account", L::Text, S::LeadingNumber},
    {"Card3Account", "tbCard3Account", L::Text, S::LeadingNumber},
    {"Card4Account", "tbCard4Account", L::Text, S::LeadingNumber},
    {"Card5Account", "tbCard5Account", L::Text, S::LeadingNumber},
    {"Card6Account", "tbCard6Account", L::Text, S::LeadingNumber},
    {"Card7Account", "tbCard7Account", L::Text, S::LeadingNumber},
    {"IOUAccount", "tbIOUAccount", L::Text, S::LeadingNumber},
    {"DebitCostAccount", "tbDebitCostAccount", L::Text, S::LeadingNumber},
    {"CreditCostAccount", "tbCreditCostAccount", L::Text, S::LeadingNumber},
    {"DefaultCustomerID", "tbDefaultCustomerID", L::Text, S::Text},
    {"DefaultVATCode", "tbDefaultVATCode", L::ZeroText, S::Text},
    {"DefaultVATRate", "tbDefaultVATRate", L::Text, S::Zero},
    {"NextDayEndNo", "tbNextDayEndNo", L::Text, S::LeadingNumber},
    {"DetailedCustomerTransactionsAccount", "tbDetailedCustomerTransactionsAccount", L::ZeroText, S::Zero},
    {"SAPSalesPriceList", "tbSAPSalesPriceList", L::Text, S::LeadingNumber},
    {"SAPCostPriceList", "tbSAPCostPriceList", L::Text, S::LeadingNumber},
    {"NextReceiptNo", "tbNextReceiptNo", L::Text, S::LeadingNumber},
    {"NextVoucherNo", "tbNextVoucherNo", L::Text, S::LeadingNumber},
    {"NextCustomerNo", "tbNextCustomerNo", L::Text, S::LeadingNumber},
    {"DayEndCmd", "tbDayEndCmd", L::Text, S::Text},
    {"BackupCmd", "tbBackupCmd", L::Text, S::Text},
    {"FgColor", "tbColorSample", L::Colour, S::Colour},
    {"BgColor", "tbColorSample", L::Colour, S::Colour},
    {"RateEUR", "tbRateEUR", L::ZeroText, S::Zero},
    {"RateUSD", "tbRateUSD", L::ZeroText, S::Zero},
    {"CashBalance", "tbCashBalance", L::ZeroText, S::Zero},
    {"OrdTp", "tbOrdTp", L::ZeroText, S::Zero},
    {"VoTp", "tbVoTp", L::ZeroText, S::Zero},
    };
    // Fills in what the four values of an entry leave at their defaults. A new column with the
    // ListPosition load rule needs its listCount set here: with 0 no position is inside the list,
    // and it would load as 0 whatever is stored. FgColor keeps the default nullColour 0, black.
    for (OptionsColumn &c : columns) {
        const QString column = QString::fromLatin1(c.column);
        if (column == QLatin1String("RoundOff"))
            c.listCount = int(roundOffItems().size());
        else if (column == QLatin1String("RoundOffPrice"))
            c.listCount = int(roundOffPriceItems().size());
        else if (column == QLatin1String("FgColor"))
            c.foreground = true;
        else if (column == QLatin1String("BgColor"))
            c.nullColour = rgbColor(255, 255, 255);
    }
    return columns;
}

// A check box holds 0, 1 or 2; anything else shows unticked.
int boxValue(qint64 value)
{
    // The range is tested before the cast, so a large number cannot wrap into a valid box value. A
    // stored -1 gives 0, not a tick.
    return value >= 0 && value <= 2 ? int(value) : 0;
}

bool isStoredNumber(const Value &stored)
{
    return !stored.isNull() && !stored.isEmpty() && IsNumber(stored);
}

} // namespace

const std::vector<OptionsColumn> &optionsColumns()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<OptionsColumn> columns = makeColumns();
    return columns;
}

// The position in the list is the number stored in RoundOff, so reordering the texts would change
// the meaning of rows already saved. The size is also the limit for loading, through listCount.
const QStringList &roundOffItems()
{
    static const QStringList items = {
        QStringLiteral("Ingen avrunding"), QStringLiteral("Nærmeste 10 øre"), QStringLiteral("Nærmeste 50 øre"),
        QStringLiteral("Nærmeste hele krone")};
    return items;
}

// Not the other list with one entry added at the end: position 3 is the 90 øre rounding here but
// the whole krone there, so a position must not be carried from one column to the other.
const QStringList &roundOffPriceItems()
{
    static const QStringList items = {
        QStringLiteral("Ingen avrunding"), QStringLiteral("Nærmeste 10 øre"), QStringLiteral("Nærmeste 50 øre"),
        QStringLiteral("Nærmeste sykologiske 90 øre"), QStringLiteral("Nærmeste hele krone")};
    return items;
}

Value loadOptionsValue(const OptionsColumn &column, const Value &stored)
{
    switch (column.load) {
    case L::Text:
        return Value(boxText(stored));
    case L::ZeroText:
        return Value(NullToZero(stored).toText());
    case L::TickIfTrue:
        // Only -1 ticks the box. A stored 1 loads as 0, and saving that content unchanged writes
        // False.
        return Value(isStoredNumber(stored) && stored.toDouble() == -1 ? 1 : 0);
    case L::TickIf1:
        return Value(isStoredNumber(stored) && stored.toDouble() == 1 ? 1 : 0);
    case L::AsStored:
        // Unlike the tick rules this one keeps a greyed 2, which AsShown writes back as 2.
        return Value(isStoredNumber(stored) ? boxValue(stored.toInteger()) : 0);
    case L::LeadingNumber:
        // Val works on text, so a Null is made a blank first.
        return Value(boxValue(qint64(Val(NullToSpace(stored)))));
    case L::ListPosition: {
        const qint64 position = isStoredNumber(stored) ? stored.toInteger() : 0;
        // A stored 4 is "Nærmeste hele krone" for RoundOffPrice with its five entries, but outside
        // the four of RoundOff, where it loads as 0, "Ingen avrunding".
        return Value(position >= 0 && position < column.listCount ? int(position) : 0);
    }
    case L::Colour: {
        // Tested before Val, which would make an empty value 0, and so a black background where
        // BgColor is to be white.
        if (stored.isNull() || stored.isEmpty())
            return Value(qint64(column.nullColour));
        // The test below is written as a negation so that a NaN, which fails both comparisons,
        // gets nullColour as well. 16777215 is the highest colour that passes.
        const double colour = Val(stored.toText());
        // Outside the colour range the sale screen keeps its own colours too.
        if (!(colour >= 0 && colour <= 0xFFFFFF))
            return Value(qint64(column.nullColour));
        // The cast drops a fraction, and the range test before it makes sure the number fits.
        return Value(qint64(colour));
    }
    }
    // Each rule returns inside the switch, so this is reached only by a value that is no
    // enumerator. With no default case the compiler can warn when a new rule is not handled.
    return Value();
}

Value saveOptionsValue(const OptionsColumn &column, const Value &content)
{
    switch (column.save) {
    case S::None:
        // saveOptions skips these columns before calling, so this empty value is not written to
        // the row.
        return Value();
    case S::Text:
        return Value(storedBoxText(content.toText()));
    case S::Zero:
        // Differs from LeadingNumber in the decimal comma: "1,5" is 1.5 here, but 1 by way of Val.
        // Amounts and rates therefore need this rule.
        return NullToZero(Value(content.toText()));
    case S::LeadingNumber:
        return Value(Val(content.toText()));
    case S::TrueFalse:
        // Stored as a truth value, which TickIfTrue reads back as -1. OneZero writes the number 1
        // instead, as TickIf1 expects; swapping the two would lose the tick at the next load.
        return Value(content.toInteger() == 1);
    case S::OneZero:
        return Value(content.toInteger() == 1 ? 1 : 0);
    case S::AsShown:
    case S::ListPosition:
        return Value(content.toInteger());
    case S::BoxValue:
    case S::Colour:
        // A double holds whole numbers of this size exactly, so a colour such as 16777215 is not
        // rounded.
        return Value(double(content.toInteger()));
    }
    return Value();
}

OptionsContents loadOptions(const Recordset &row)
{
    OptionsContents contents;
    for (const OptionsColumn &column : optionsColumns()) {
        const QString name = QString::fromLatin1(column.column);
        // Keyed by column and not by control, since the two colours share a control and one would
        // overwrite the other. Columns without a save rule are loaded too, as the dialog shows
        // them.
        contents.insert(name, loadOptionsValue(column, row.value(name)));
    }
    return contents;
}

void saveOptions(Recordset &row, const OptionsContents &contents, bool accountsAsText)
{
    // Stands outside the try: if Edit itself fails, there is no edit of this call to cancel.
    row.Edit();
    try {
        for (const OptionsColumn &column : optionsColumns()) {
            if (column.save == S::None)
                continue;
            const QString name = QString::fromLatin1(column.column);
            // Where asserts are compiled out, a missing column gives a default Value, which is
            // then saved like any other content. The caller must therefore pass a full set, as
            // loadOptions returns it.
            assert(contents.contains(name));
            // Must come before the column's own rule: LeadingNumber would cut "1900-01" down to
            // 1900.
            if (accountsAsText && sapTextAccountColumns().contains(name)) {
                // The company's own code as typed; an empty box is no account.
                const QString code = contents.value(name).toText().trimmed();
                // " 1900-01 " is stored as "1900-01", and a box with only blanks as Null.
                row.setValue(name, code.isEmpty() ? Value::null() : Value(code));
                continue;
            }
            row.setValue(name, saveOptionsValue(column, contents.value(name)));
        }
        // The row is written once, after all columns are set, so a conversion that fails halfway
        // has stored nothing.
        row.Update();
    } catch (...) {
        // Update may fail after the edit has already ended, so the mode is asked first and only a
        // pending edit is cancelled.
        if (row.EditMode() != dbEditNone)
            row.CancelUpdate();
        // Passes on the same exception with its type and number, which the caller needs to tell
        // what went wrong.
        throw;
    }
}

} // namespace br
