#include "salemodel/SaleModel.h"

#include "TillDatabase.h"
#include "core/GlobalState.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace br {
namespace {

using Shown = std::vector<std::pair<SaleField, QString>>;

// A screen that writes down what it is told to show and can run a field's
// change handling, as the main window's handlers do.
class RecordingScreen : public SaleScreen
{
public:
    void showText(SaleField field, const QString &text) override
    {
        shown.emplace_back(field, text);
        if (onShow)
            onShow(field, text);
    }
    void showCurrency(int index) override { currencies.push_back(index); }
    void addReceiptRow(const ReceiptRow &row) override { rows.push_back(row); }
    void cutReceipt(int count) override { rows.resize(std::size_t(count)); }
    void showReceiptRow(int row) override { rowInView = row; }
    void setUpReceipt() override
    {
        rows.clear();
        ++setUps;
    }
    void focusEntry() override {}
    void lineReset() override {}
    void enterProductNumber(const QString &) override {}

    Shown shown;
    std::function<void(SaleField, const QString &)> onShow;
    std::vector<ReceiptRow> rows;
    int rowInView = 0;
    int setUps = 0;
    std::vector<int> currencies;
};

ReceiptRow row(const QString &lineNo, const QString &text)
{
    return ReceiptRow{lineNo, QStringLiteral("P1"), text, QStringLiteral("    10,00"), QStringLiteral("  *")};
}

TEST(SaleModel, HoldsItsTextsAndTellsTheScreenOfEachChangeAtOnce)
{
    SaleModel sale;
    RecordingScreen screen;
    sale.attach(&screen);
    // The customer number's change handling fills the name before the
    // writer goes on, and reads the number from the sale.
    screen.onShow = [&](SaleField field, const QString &text) {
        if (field == SaleField::CustomerNo)
            sale.setText(SaleField::CustomerName, QStringLiteral("Kunde ") + sale.text(SaleField::CustomerNo) + text);
    };

    sale.setText(SaleField::CustomerNo, QStringLiteral("10"));
    EXPECT_EQ(sale.customerName(), QStringLiteral("Kunde 1010"));
    sale.setText(SaleField::SalesID, QStringLiteral("1000"));

    const Shown expected{{SaleField::CustomerNo, QStringLiteral("10")},
                         {SaleField::CustomerName, QStringLiteral("Kunde 1010")},
                         {SaleField::SalesID, QStringLiteral("1000")}};
    EXPECT_EQ(screen.shown, expected);
    EXPECT_EQ(sale.customerNo(), QStringLiteral("10"));
    EXPECT_EQ(sale.salesID(), QStringLiteral("1000"));

    // What the operator typed is held without being shown back.
    screen.shown.clear();
    sale.entered(SaleField::Qty, QStringLiteral("3"));
    EXPECT_EQ(sale.text(SaleField::Qty), QStringLiteral("3"));
    EXPECT_TRUE(screen.shown.empty());
}

TEST(SaleModel, IsReadAndWrittenWithoutAScreen)
{
    SaleModel sale;
    EXPECT_EQ(sale.salesID(), QStringLiteral("<new>"));
    EXPECT_EQ(sale.customerName(), QStringLiteral("<KONTANTSALG>"));
    EXPECT_EQ(sale.operatorName(), QStringLiteral("<ingen>"));
    EXPECT_EQ(sale.text(SaleField::TotalAmount), QStringLiteral("0,00"));
    EXPECT_EQ(sale.customerNo(), QString());

    sale.setText(SaleField::CustomerNo, QStringLiteral("20"));
    sale.setText(SaleField::OperatorName, QStringLiteral("Kari"));
    EXPECT_EQ(sale.customerNo(), QStringLiteral("20"));
    EXPECT_EQ(sale.operatorName(), QStringLiteral("Kari"));

    // The receipt's rows are held without a screen too; laying the receipt
    // out is the screen's and a logic error to ask for without one.
    sale.addReceiptRow(row(QStringLiteral("001"), QStringLiteral("Kaffe")));
    sale.showReceiptRow(0);
    EXPECT_EQ(sale.receiptRowCount(), 1);
    EXPECT_THROW(sale.clearReceipt(), std::logic_error);
    sale.selectCurrency(1);
    EXPECT_EQ(sale.currency(), 1);

    sale.reset();
    EXPECT_EQ(sale.customerNo(), QString());
    EXPECT_EQ(sale.operatorName(), QStringLiteral("<ingen>"));
    EXPECT_EQ(sale.receiptRowCount(), 0);
    EXPECT_EQ(sale.currency(), 0);
}

TEST(SaleModel, PaymentsChangeWhatIsDueAndPaidAndShowTheDue)
{
    test::TillDatabase till;
    till.setOption(QStringLiteral("RoundOff"), 0);
    SaleModel sale;
    RecordingScreen screen;
    sale.attach(&screen);
    sale.setAmountDue(100.0);
    sale.setPaidTotal(0.0);

    sale.takePayment(40.0); // a tender
    EXPECT_DOUBLE_EQ(sale.amountDue(), 60.0);
    EXPECT_DOUBLE_EQ(sale.paidTotal(), 40.0);
    sale.receivePayment(25.5); // an advance paid in
    EXPECT_DOUBLE_EQ(sale.amountDue(), 85.5);
    EXPECT_DOUBLE_EQ(sale.paidTotal(), 14.5);
    sale.takePayment(85.5);
    EXPECT_DOUBLE_EQ(sale.amountDue(), 0.0);

    const Shown expected{{SaleField::TotalAmount, QStringLiteral("60,00")},
                         {SaleField::TotalAmount, QStringLiteral("85,50")},
                         {SaleField::TotalAmount, QStringLiteral("0,00")}};
    EXPECT_EQ(screen.shown, expected);
    EXPECT_EQ(sale.text(SaleField::TotalAmount), QStringLiteral("0,00"));
}

TEST(SaleModel, HoldsTheReceiptsRowsAndTheScreenShowsThem)
{
    SaleModel sale;
    RecordingScreen screen;
    sale.attach(&screen);
    const std::vector<ReceiptRow> three{row(QStringLiteral("001"), QStringLiteral("Kaffe")),
                                        row(QStringLiteral("002"), QStringLiteral("Te")),
                                        row(QStringLiteral("003"), QStringLiteral("Kakao"))};
    for (const ReceiptRow &r : three)
        sale.addReceiptRow(r);
    EXPECT_EQ(sale.receiptRows(), three);
    EXPECT_EQ(screen.rows, three);
    sale.showReceiptRow(2);
    EXPECT_EQ(screen.rowInView, 2);

    // Cut back to a count (a step rolled back); more than it holds is no cut.
    sale.cutReceipt(5);
    EXPECT_EQ(sale.receiptRowCount(), 3);
    sale.cutReceipt(1);
    EXPECT_EQ(sale.receiptRows(), std::vector<ReceiptRow>(three.begin(), three.begin() + 1));
    EXPECT_EQ(screen.rows, sale.receiptRows());

    // Cleared and laid out again; emptied as a new sale does; fresh with the
    // totals at the global state's reset.
    sale.clearReceipt();
    EXPECT_EQ(sale.receiptRowCount(), 0);
    EXPECT_TRUE(screen.rows.empty());
    EXPECT_EQ(screen.setUps, 1);
    sale.addReceiptRow(three[0]);
    sale.emptyReceipt();
    EXPECT_EQ(sale.receiptRowCount(), 0);
    EXPECT_TRUE(screen.rows.empty());
    EXPECT_EQ(screen.setUps, 1);
    sale.addReceiptRow(three[0]);
    sale.resetTotals();
    EXPECT_EQ(sale.receiptRowCount(), 0);

}

TEST(SaleModel, HoldsTheCurrencyAndShowsOnlyWhatItSelects)
{
    SaleModel sale;
    RecordingScreen screen;
    sale.attach(&screen);
    EXPECT_EQ(sale.currency(), 0);
    sale.selectCurrency(2);
    EXPECT_EQ(sale.currency(), 2);
    // The operator's own pick on the screen is held, not shown back.
    sale.currencyChosen(1);
    EXPECT_EQ(sale.currency(), 1);
    EXPECT_EQ(screen.currencies, std::vector<int>{2});
}

} // namespace
} // namespace br
