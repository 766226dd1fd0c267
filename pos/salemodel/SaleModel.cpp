#include "salemodel/SaleModel.h"

#include "form/Controls.h"
#include "core/GlobalState.h"
#include "base/NumberText.h"
#include "core/Rounding.h"

#include <stdexcept>

namespace br {

SaleScreen &SaleModel::screen() const
{
    if (!m_screen)
        throw std::logic_error("The open sale has no screen attached.");
    return *m_screen;
}

std::array<QString, saleFieldCount> SaleModel::emptySale()
{
    std::array<QString, saleFieldCount> fields;
    fields[int(SaleField::SalesID)] = QStringLiteral("<new>");
    fields[int(SaleField::CustomerName)] = QStringLiteral("<KONTANTSALG>");
    fields[int(SaleField::OperatorName)] = QStringLiteral("<ingen>");
    fields[int(SaleField::TotalAmount)] = QStringLiteral("0,00");
    return fields;
}

void SaleModel::reset()
{
    m_fields = emptySale();
}

void SaleModel::setText(SaleField field, const QString &text)
{
    m_fields[int(field)] = text;
    if (m_screen)
        m_screen->showText(field, text);
}

double SaleModel::amountDue() const
{
    return gs().AmountDue;
}

double SaleModel::paidTotal() const
{
    return gs().PaidTotal;
}

void SaleModel::showAmount(double amount)
{
    setText(SaleField::TotalAmount, formatFixed(amount, 2));
}

void SaleModel::takePayment(double amount)
{
    GlobalState &g = gs();
    g.PaidTotal += amount;
    g.AmountDue = RoundAmount(g.AmountDue) - amount;
    showAmount(g.AmountDue);
}

void SaleModel::receivePayment(double amount)
{
    GlobalState &g = gs();
    g.PaidTotal -= amount;
    g.AmountDue += amount;
    showAmount(g.AmountDue);
}

int SaleModel::currency() const
{
    return screen().currency();
}

void SaleModel::selectCurrency(int index)
{
    screen().selectCurrency(index);
}

FlexGrid &SaleModel::receipt()
{
    return screen().receipt();
}

void SaleModel::clearReceipt()
{
    screen().receipt().clear();
    screen().setUpReceipt();
}

void SaleModel::focusEntry()
{
    screen().focusEntry();
}

void SaleModel::lineReset()
{
    screen().lineReset();
}

void SaleModel::enterProductNumber(const QString &productNo)
{
    screen().enterProductNumber(productNo);
}

SaleModel &openSale()
{
    static SaleModel model;
    return model;
}

} // namespace br
