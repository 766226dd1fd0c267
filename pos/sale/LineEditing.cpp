#include "sale/LineEditing.h"

#include "salemodel/EntryNumbers.h"
#include "sale/FrmEditValue.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sale/ProductEntry.h"
#include "sale/SaleRecords.h"
#include "salemodel/SaleModel.h"

#include <cmath>
#include <limits>

namespace br {

namespace {

struct EditDialog
{
    TextBox FrmMain::*field;
    const char *promptText;
    const char *title;
    bool GlobalState::*edited;
    QString (*shown)(double) = moneyText;
};

void editField(const EditDialog &row)
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();
    TextBox &field = w.*row.field;
    // The rights string locks a field by disabling it; its dialog follows.
    if (!field.enabled())
        return;

    const QString kept = field.text();
    FrmEditValue dialog(QString::fromUtf8(row.title), QString::fromUtf8(row.promptText),
                        kept.isEmpty() ? QStringLiteral("0") : kept);
    dialog.Show(true);
    const QString answer = dialog.answer().value_or(QString());
    if (answer.trimmed().isEmpty()) {
        // Escape or a blank answer changes nothing, so it marks nothing as
        // set by hand: the next product comes with its own values.
        field.setText(kept);
    } else {
        Value typed(answer);
        field.setText(row.shown(ToDouble(typed)));
        g.*row.edited = true;
        if (row.edited == &GlobalState::PriceEdited)
            g.PriceSetForLine = true;
    }
    openSale().focusEntry();
}

void selectTrimmed(TextBox &field)
{
    field.setSelection(0, int(field.text().trimmed().size()));
}

bool isNumber(const QString &text)
{
    return IsNumber(Value(text));
}

// Blank becomes "0"; a text that is no number is reported and becomes "0".
// False for a text that was no number.
bool checkNumber(TextBox &field, const char *message)
{
    if (field.text().trimmed().isEmpty())
        field.setText(QStringLiteral("0"));
    if (isNumber(field.text()))
        return true;
    msgBox(QString::fromUtf8(message), MsgIcon::Exclamation, gs().AppTitle);
    field.setText(QStringLiteral("0"));
    return false;
}

// The field holds a number by now.
void showAs(TextBox &field, QString (*shown)(double))
{
    double value = 0;
    parseNorwegianNumber(field.text(), &value);
    field.setText(shown(value));
}

void validateQtyOrPrice(TextBox &field, const char *message, QString (*shown)(double), bool &Cancel)
{
    if (!checkNumber(field, message))
        Cancel = true;
    CalcLineAmount();
    showAs(field, shown);
}

} // namespace

void EditQty()
{
    editField({&FrmMain::tbQty, "Antall som skal selges:", "Antall", &GlobalState::QtyEdited, quantityText});
}

void EditPrice()
{
    editField({&FrmMain::tbPrice, "Overstyrt pris:", "Pris", &GlobalState::PriceEdited});
}

void EditCostPrice()
{
    editField({&FrmMain::tbCostPrice, "Overstyrt kostpris:", "Pris", &GlobalState::CostPriceEdited});
}

void EditDiscount()
{
    editField({&FrmMain::tbDiscount, "Rabatt i prosent:", "Rabatt", &GlobalState::DiscountEdited});
}

void tbQty_GotFocus()
{
    selectTrimmed(frmMain().tbQty);
}

void tbPrice_GotFocus()
{
    selectTrimmed(frmMain().tbPrice);
}

void tbDiscount_GotFocus()
{
    selectTrimmed(frmMain().tbDiscount);
}

void tbSelBuy_GotFocus()
{
    selectTrimmed(frmMain().tbSelBuy);
}

void tbQty_Validate(bool &Cancel)
{
    validateQtyOrPrice(frmMain().tbQty, "Antall må være et tall.", quantityText, Cancel);
}

void tbPrice_Validate(bool &Cancel)
{
    validateQtyOrPrice(frmMain().tbPrice, "Pris må være et tall.", moneyText, Cancel);
}

void tbDiscount_Validate(bool &Cancel)
{
    TextBox &field = frmMain().tbDiscount;
    if (!checkNumber(field, "Rabatten må være et tall.")) {
        Cancel = true;
        return;
    }
    if (fieldToDouble(field) > 100) {
        msgBox(QStringLiteral("Rabatten kan ikke være mer enn 100%."), MsgIcon::Exclamation, gs().AppTitle);
        field.setText(formatFixed(0, 2));
        CalcLineAmount();
        field.setSelection(0, int(field.text().size()));
        Cancel = true;
        return;
    }
    CalcLineAmount();
    showAs(field, moneyText);
}

void tbAmount_Validate(bool &Cancel)
{
    if (!checkNumber(frmMain().tbAmount, "Beløp må være et tall."))
        Cancel = true;
}

void tbSelBuy_Validate(bool &Cancel)
{
    (void)Cancel;
    const bool numberGiven = !openSale().text(SaleField::Operator).trimmed().isEmpty();
    const double typed = NullToZero(Value(openSale().text(SaleField::Operator))).toDouble();
    const double number = std::nearbyint(typed); // a half to the even number
    if (number < double(std::numeric_limits<qint32>::min()) || number > double(std::numeric_limits<qint32>::max())) {
        // No operator has a number beyond the column's range.
        msgBox(QStringLiteral("Finner ikke selgernummeret i databasen."), MsgIcon::Exclamation, gs().AppTitle);
        openSale().setText(SaleField::Operator, QString());
        openSale().setText(SaleField::OperatorName, QString());
        openSale().focusEntry();
        return;
    }
    FindSelBuy(qint32(number));
    // After the message about a number typed and not found, the keys go
    // back to the product field, its number offered, so the next scan is
    // sold and not typed into the operator's name. (Passing the field
    // blank goes on where the keys were going.)
    if (numberGiven && openSale().text(SaleField::Operator).isEmpty())
        openSale().focusEntry();
}

void tbTotalAmount_Change()
{
    FrmMain &w = frmMain();
    w.tbTotalText.setCaption(fieldNumber(SaleField::TotalAmount) <= 0 ? QStringLiteral("Tilbake")
                                                               : QStringLiteral("Å betale"));
}

} // namespace br
