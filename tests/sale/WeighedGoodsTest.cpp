#include "sale/Credit.h"
#include "sale/Discounts.h"
#include "sale/FrmEditValue.h"
#include "sale/LineEditing.h"
#include "SaleScreenFixture.h"
#include "salemodel/SaleModel.h"

#include "devices/Printer.h"
#include "devices/SerialPort.h"
#include "print/PrintSystem.h"
#include "tender/ReceiptPrint.h"

#include <QFile>

#include <cmath>

namespace br {
namespace {

// A product sold by weight (no quantity of its own, so a scan asks for it)
// at 299,00 a kilo, on the sale screen with its quantity box, and a serial
// receipt printer to print the sale on.
class WeighedGoodsTest : public test::SaleScreenTest
{
protected:
    WeighedGoodsTest()
    {
        recorder.replace(routines::EditQty, &br::EditQty);
        recorder.replace(routines::tbQty_Validate, &br::tbQty_Validate);
        recorder.replace(routines::CreditPreviousSale, &br::CreditPreviousSale);
        recorder.replace(routines::RecalcSale, &br::RecalcSale);
        product("KD", "Karbonadedeig", 299.0, {{"DefaultQty", 0.0}});

        auto port = std::make_unique<MemorySerialPort>();
        serial = port.get();
        previousPort = replaceMSComm(1, std::move(port));
        previousSystem = replacePrintSystem(std::make_unique<RecordingPrintSystem>());
        resetPrinter();
        till.setOption("MetoDisplayCommPort", 1);
    }
    ~WeighedGoodsTest() override
    {
        replaceMSComm(1, std::move(previousPort));
        replacePrintSystem(std::move(previousSystem));
        resetPrinter();
    }

    // The scan asks the weight; the operator types it and Enter.
    void sellWeighed(const QString &weight)
    {
        script.expectForm<FrmEditValue>("frmEditValue", [weight](FrmEditValue &box) {
            EXPECT_EQ(box.caption(), "Antall");
            box.typeKeys(weight + "\r");
        }).modal();
        scan("KD");
        script.verify();
    }

    struct StoredLine
    {
        double qty = 0;
        double amount = 0;
    };
    // The product lines of a sale, in order.
    std::vector<StoredLine> productLines(qint64 salesID)
    {
        std::vector<StoredLine> out;
        auto rs = till.db().OpenRecordset("SELECT Qty, Amount FROM SalesLines WHERE SalesID = ? AND TransType = 1 "
                                          "ORDER BY LineNo",
                                          {Value(salesID)}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out.push_back({rs->value(0).toDouble(), rs->value(1).toDouble()});
        return out;
    }

    // The text lines the serial printer printed, trimmed.
    QStringList printedLines() const
    {
        QStringList out;
        const QByteArray selectPrinter("\x1b=\x01\n", 4);
        for (const QByteArray &t : serial->transmissions())
            if (t.startsWith(selectPrinter))
                out << QString::fromLatin1(t.mid(4)).trimmed();
        return out;
    }

    MemorySerialPort *serial = nullptr;
    std::unique_ptr<SerialPort> previousPort;
    std::unique_ptr<PrintSystem> previousSystem;
};

// What the shop weighs is what the customer pays: the weight to the gram
// on the stored line, on the screen and on both kinds of receipt, and the
// amount that weight times the price, rounded to øre.
TEST_F(WeighedGoodsTest, AWeightIsKeptToTheGramFromTheBoxToTheReceipt)
{
    struct Case
    {
        const char *typed;
        double qty;
        double amount;
        const char *shown;  // the quantity as the screen and the receipts write it
        const char *amountText;
    };
    const Case cases[] = {
        {"0,235", 0.235, 70.27, "0,235", "70,27"},
        {"0,125", 0.125, 37.38, "0,125", "37,38"},
        {"1,000", 1.0, 299.00, "1,00", "299,00"},
        {"0,005", 0.005, 1.50, "0,005", "1,50"},
        {"1,5", 1.5, 448.50, "1,50", "448,50"},
        {"0,2345", 0.235, 70.27, "0,235", "70,27"},
        {"0.042", 0.042, 12.56, "0,042", "12,56"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const int rowsBefore = w().GridReceipt.rows();
        sellWeighed(c.typed);
        const qint64 saleNo = w().tbSalesID.text().toLongLong();
        const std::vector<StoredLine> lines = productLines(saleNo);
        ASSERT_FALSE(lines.empty());
        EXPECT_DOUBLE_EQ(lines.back().qty, c.qty);
        EXPECT_DOUBLE_EQ(lines.back().amount, c.amount);

        // The screen: a detail line for any quantity but 1, then the product with its amount.
        const int detail = c.qty == 1 ? 0 : 1;
        ASSERT_EQ(w().GridReceipt.rows(), rowsBefore + detail + 1);
        if (detail) {
            EXPECT_EQ(w().GridReceipt.textMatrix(rowsBefore, 2), QStringLiteral("%1 x 299,00").arg(c.shown));
        }
        EXPECT_EQ(w().GridReceipt.textMatrix(rowsBefore + detail, 3).trimmed(), c.amountText);
    }
    const qint64 saleNo = w().tbSalesID.text().toLongLong();
    double due = 0;
    for (const Case &c : cases)
        due += c.amount;
    EXPECT_NEAR(openSale().amountDue(), due, 1e-9);

    // The serial receipt printer.
    till.setOption("MetoPrinterSetup", -1);
    PrintReceipt(qint32(saleNo), 1, 0);
    const QStringList printed = printedLines();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const qsizetype at = printed.indexOf(QStringLiteral("KD x %1 x 299,00 kr.").arg(c.shown));
        ASSERT_GE(at, 0) << printed.join('\n').toStdString();
        ASSERT_LT(at + 1, printed.size());
        EXPECT_TRUE(printed[at + 1].startsWith("Karbonadedeig")) << printed[at + 1].toStdString();
        EXPECT_TRUE(printed[at + 1].endsWith(c.amountText)) << printed[at + 1].toStdString();
    }

    // The receipt through the shop's report file, written as the receipt text file.
    till.setOption("MetoPrinterSetup", 0);
    till.setOption("ReceiptDestination", 2);
    gs().ReceiptReportFileName = QStringLiteral(BR_REPORT_DIR "/receipt.rpt");
    PrintReceipt(qint32(saleNo), 1, 0);
    QFile file(gs().Datapath + QStringLiteral("/%1.txt").arg(saleNo));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    for (const Case &c : cases)
        EXPECT_TRUE(text.contains(QStringLiteral("KD x %1 x 299,00 kr.\r\n").arg(c.shown))) << c.typed << "\n"
                                                                                        << text.toStdString();
}

// The roads that bring a stored line back into the entry line carry its
// weight as it was sold: crediting an earlier sale (F5), then recalculating
// the credit.
TEST_F(WeighedGoodsTest, AStoredWeightComesBackToTheGram)
{
    gs().UseDynamicFindProduct = true;
    till.insert("Sales", {{"ID", 500}, {"RevID", 500}, {"SalesType", 1}});
    int lineNo = 0;
    for (const auto &[qty, amount] : std::vector<std::pair<double, double>>{{0.235, 70.27}, {0.125, 37.38}})
        till.insert("SalesLines", {{"SalesID", 500}, {"LineNo", ++lineNo}, {"ProductID", "KD"},
                                   {"Description", "Karbonadedeig"}, {"Factor", 1.0}, {"Qty", qty},
                                   {"Price", 299.0}, {"Discount", 0.0}, {"Amount", amount}, {"TransType", 1}});

    script.expectInput("Salg som skal krediteres?:", QString("500"));
    w().typeKey(keyF(5));
    script.verify();
    const qint64 credit = w().tbSalesID.text().toLongLong();
    for (const char *road : {"credited", "recalculated"}) {
        SCOPED_TRACE(road);
        const std::vector<StoredLine> lines = productLines(credit);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_DOUBLE_EQ(lines[0].qty, -0.235);
        EXPECT_DOUBLE_EQ(lines[0].amount, -70.27);
        EXPECT_DOUBLE_EQ(lines[1].qty, -0.125);
        EXPECT_DOUBLE_EQ(lines[1].amount, -37.38);
        EXPECT_EQ(w().GridReceipt.textMatrix(0, 2), "-0,235 x 299,00");
        RecalcSale();
    }
}

} // namespace
} // namespace br
