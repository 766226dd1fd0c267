/*
 * Holds the open sale's texts, money, receipt rows and currency, and passes changes on to the
 * attached screen. A value is stored before the screen is told, because the screen runs its own
 * handling at once and may read the model back. Payments move money between the open and the paid
 * amount, and amountDue derives the figure to show from both.
 */
#include "salemodel/SaleModel.h"

#include "core/GlobalState.h"
#include "base/NumberText.h"
#include "core/Rounding.h"
#include "salemodel/SaleTransaction.h"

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
    // The money and the kinds of document are left alone here; resetTotals clears those.
    m_fields = emptySale();
    m_rows.clear();
    m_currency = 0;
}

void SaleModel::setText(SaleField field, const QString &text)
{
    m_fields[int(field)] = text;
    if (m_screen)
        m_screen->showText(field, text);
}

void SaleModel::resetTotals()
{
    m_open = 0;
    m_paidTotal = 0;
    m_paymentTaken = false;
    m_kinds = {};
    m_rows.clear();
}

void SaleModel::showAmount(double amount)
{
    setText(SaleField::TotalAmount, formatFixed(amount, 2));
}

// takePayment shifts an amount from m_open to m_paidTotal, so their sum stays the unrounded total,
// and only that sum is rounded. If RoundAmount goes to whole kroner, lines of 100.40 with 50 paid
// leave m_open at 50.40, and the due is 100 - 50 = 50.
double SaleModel::amountDue() const
{
    if (!m_paymentTaken)
        return m_open;
    return RoundAmount(m_open + m_paidTotal) - m_paidTotal;
}

void SaleModel::takePayment(double amount)
{
    m_paidTotal += amount;
    m_open -= amount;
    m_paymentTaken = true;
    showAmount(amountDue());
}

// The sum of m_open and m_paidTotal does not move, so the rounding stays as it was and the due
// rises by the amount: 200 received on an empty sale gives m_open 200 and m_paidTotal -200.
void SaleModel::receivePayment(double amount)
{
    m_paidTotal -= amount;
    m_open += amount;
    showAmount(amountDue());
}

void SaleModel::selectCurrency(int index)
{
    m_currency = index;
    if (m_screen)
        m_screen->showCurrency(index);
}

void SaleModel::addReceiptRow(const ReceiptRow &row)
{
    m_rows.push_back(row);
    if (m_screen)
        m_screen->addReceiptRow(row);
}

void SaleModel::cutReceipt(int count)
{
    // A negative count would become a huge size in the cast below.
    if (count < 0 || count >= receiptRowCount())
        return;
    m_rows.resize(std::size_t(count));
    if (m_screen)
        m_screen->cutReceipt(count);
}

void SaleModel::showReceiptRow(int row)
{
    if (m_screen)
        m_screen->showReceiptRow(row);
}

void SaleModel::clearReceipt()
{
    m_rows.clear();
    screen().setUpReceipt();
}

void SaleModel::emptyReceipt()
{
    m_rows.clear();
    if (m_screen)
        m_screen->cutReceipt(0);
}

void SaleModel::focusEntry()
{
    // The field left runs its leave check, which may ask the operator: inside
    // the line's write the question would keep the file locked for every
    // other till until it is answered, so the keys move after the commit.
    afterSaleCommit([this] { screen().focusEntry(); });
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

namespace {
// What was the global state's before the open sale held it is fresh with it.
[[maybe_unused]] const bool totalsResetWithTheGlobalState = [] {
    onGlobalStateReset([] { openSale().resetTotals(); });
    return true;
}();
} // namespace

} // namespace br
