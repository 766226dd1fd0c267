#include "salemodel/SaleModel.h"

#include "TillDatabase.h"
#include "core/GlobalState.h"
#include "form/Controls.h"
#include "form/Form.h"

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
    int currency() const override { return m_currency; }
    void selectCurrency(int index) override { m_currency = index; }
    FlexGrid &receipt() override { return m_grid; }
    void setUpReceipt() override { ++setUps; }
    void focusEntry() override {}
    void lineReset() override {}
    void enterProductNumber(const QString &) override {}

    Shown shown;
    std::function<void(SaleField, const QString &)> onShow;
    int setUps = 0;

private:
    int m_currency = 0;
    Form m_form{QStringLiteral("frmRecording")};
    FlexGrid m_grid{&m_form, QStringLiteral("GridReceipt")};
};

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

    // What only a screen has (its receipt grid) is a logic error to ask for.
    EXPECT_THROW(sale.receipt(), std::logic_error);

    sale.reset();
    EXPECT_EQ(sale.customerNo(), QString());
    EXPECT_EQ(sale.operatorName(), QStringLiteral("<ingen>"));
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

TEST(SaleModel, ClearsTheScreensReceiptAndLaysItOutAgain)
{
    SaleModel sale;
    RecordingScreen screen;
    sale.attach(&screen);
    sale.receipt().setRows(1);
    sale.receipt().setCols(2);
    sale.receipt().setTextMatrix(0, 1, QStringLiteral("Kaffe"));
    sale.clearReceipt();
    EXPECT_EQ(sale.receipt().textMatrix(0, 1), QString());
    EXPECT_EQ(screen.setUps, 1);
    sale.selectCurrency(2);
    EXPECT_EQ(sale.currency(), 2);
}

} // namespace
} // namespace br
