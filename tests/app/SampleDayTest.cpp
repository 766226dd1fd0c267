// The sample shop's first day: the set-up tool makes the data folder, a
// cash, a card and a credit sale are sold through the main window's model
// with the till's own routines, and the day-end gives a voucher file that an
// accounting system can import.

#include "sales/Codes.h"
#include "backoffice/FrmOptions.h"
#include "core/Connections.h"
#include "sale/CustomerEntry.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "print/EscPos.h"
#include "devices/FrmBAXI.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/INIClass.h"
#include "print/PrintSystem.h"
#include "ScriptedPrompt.h"
#include "core/Startup.h"
#include "tender/AccountTenders.h"
#include "tender/Tenders.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillOnFolder.h"
#include "app/TillRoutines.h"
#include "VoucherLines.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace br {
namespace {

using test::T;
using test::VoucherLine;
using test::voucherLines;

class SampleDay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(test::makeShopFolder(QString::fromUtf8(BR_SETUP_PROGRAM), T("--create-sample"), folder()), QString());

        // The till's start on that folder, as far as selling needs it.
        test::startTillOn(folder());
        resetFrmMain();
        frmMain().setKeyPreview(true);

        auto printers = std::make_unique<RecordingPrintSystem>();
        printers->printers = {{T("Laser"), false}, {T("EPSON_TM_T20"), true}};
        printers->defaultName = T("Laser");
        print = printers.get();
        previousPrintSystem = replacePrintSystem(std::move(printers));
    }

    void TearDown() override
    {
        replacePrintSystem(std::move(previousPrintSystem));
        resetFrmMain();
        resetGlobalState();
    }

    QString folder() const { return dir.filePath(T("data")); }

    // The operator scans a bar code into the product field.
    void scan(const QString &barCode)
    {
        FrmMain &w = frmMain();
        w.tbProductID.SetFocus();
        w.tbProductID.setText(QString());
        w.typeKeys(barCode + QStringLiteral("\r"));
    }

    QString barCode(const char *product)
    {
        return scalar(T("SELECT BarCode FROM Products WHERE ID = ?"), {T(product)}).toText();
    }

    Value scalar(const QString &sql, const std::vector<Value> &params = {})
    {
        auto rs = gs().db->OpenRecordset(sql, params, dbOpenSnapshot);
        return rs->Eof() ? Value() : rs->value(0);
    }

    // What the receipt printer was sent since the last call, each job after
    // the other (the receipt, the cut and the drawer are jobs of their own).
    QByteArray receipts()
    {
        QByteArray out;
        for (const RecordingPrintSystem::Job &job : print->jobs)
            if (job.printer == QLatin1String("EPSON_TM_T20"))
                out += job.document;
        print->jobs.clear();
        return out;
    }

    QTemporaryDir dir;
    TestClock clock;
    ScriptedPrompt script;
    ScopedPrompt prompts{script};
    RecordingPrintSystem *print = nullptr;
    std::unique_ptr<PrintSystem> previousPrintSystem;
};

TEST_F(SampleDay, ProductsAtTwoRatesWithValidBarCodes)
{
    auto rs = gs().db->OpenRecordset(T("SELECT ID, BarCode, VATCode, SalesAccount, StockBalance FROM Products"),
                                     dbOpenSnapshot);
    int count = 0;
    std::map<qint64, qint64> accountOfRate;
    for (; !rs->Eof(); rs->MoveNext(), ++count) {
        const QString id = rs->value(0).toText();
        const QString code = rs->value(1).toText();
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(code.size(), 13);
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += code.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
        EXPECT_EQ(code.at(12).digitValue(), (10 - sum % 10) % 10) << code.toStdString();
        const qint64 rate = rs->value(2).toInteger();
        EXPECT_TRUE(rate == 3 || rate == 31);
        EXPECT_EQ(accountOfRate.emplace(rate, rs->value(3).toInteger()).first->second, rs->value(3).toInteger());
        EXPECT_GT(rs->value(4).toDouble(), 0);
    }
    EXPECT_GE(count, 24);
    EXPECT_EQ(accountOfRate, (std::map<qint64, qint64>{{3, 3000}, {31, 3010}}));
}

TEST_F(SampleDay, TheSettingsDialogTakesTheSampleAsItIs)
{
    FrmOptions dialog;
    dialog.Load();
    dialog.cmdOK.click();
    script.verify();
    EXPECT_TRUE(dialog.isUnloaded());
    EXPECT_EQ(scalar(T("SELECT RoundOff FROM Options")).toInteger(), 3) << "totals still rounded to whole kroner";
}

TEST_F(SampleDay, ACashACardAndACreditSaleGiveVouchersOnRealAccountsThatBalance)
{
    // Cash: coffee (15 %) and a notebook (25 %), 108,90 rounded to 109.
    scan(barCode("1001"));
    scan(barCode("2001"));
    script.expectInput(T("Kontanter (NOK):"), T("200")).withDefault(T("109,00"));
    EditCash();
    script.verify();
    const QByteArray cashReceipt = receipts();
    EXPECT_TRUE(cashReceipt.contains("Kaffe, kokmalt 250 g")) << cashReceipt.toStdString();
    // The footer as the shop typed it, in the printer's code page.
    EXPECT_TRUE(cashReceipt.contains("\x8fpent hverdager 9-18, l\x9brdag 10-16")) << cashReceipt.toStdString();
    EXPECT_TRUE(cashReceipt.contains(EscPos::DrawerKick)) << "the drawer opens on a cash sale";
    EXPECT_EQ(scalar(T("SELECT StockBalance FROM Products WHERE ID = '1001'")).toDouble(), 23.0);

    // Card: smoked salmon through the card terminal's simulator, a Visa card.
    scan(barCode("1010"));
    script.expectInput(T("Belast bankkort med:"), T("90,00")).withDefault(T("90,00"));
    script.expectForm<FrmBAXI>(T("frmBAXI"), [](FrmBAXI &) {}).modal(false);
    EditBank();
    script.verify();
    EXPECT_EQ(scalar(T("SELECT COUNT(*) FROM SalesLines WHERE TransType = ?"), {code(TransTypeCode::Card2)})
                  .toInteger(),
              1);
    EXPECT_TRUE(receipts().contains("Visa"));

    // Credit: the office customer, whose price rule takes 10 % off office supplies.
    script.expectMessage(T("Skal salget rekalkuleres og priser overskrives?"), MsgResult::Yes);
    frmMain().tbCustNo.setText(T("10001"));
    bool cancel = false;
    tbCustNo_Validate(cancel);
    scan(barCode("2007"));
    scan(barCode("1004"));
    script.expectMessage(T("Skal dette registreres på kreditt?"), MsgResult::Yes);
    cmdCredit_Click();
    script.verify();
    EXPECT_DOUBLE_EQ(scalar(T("SELECT Amount FROM SalesLines WHERE ProductID = '2007'")).toDouble(), 62.10);
    EXPECT_FALSE(receipts().contains(EscPos::DrawerKick)) << "a credit sale leaves the drawer shut";
    EXPECT_EQ(scalar(T("SELECT COUNT(*) FROM Sales WHERE SalesType = ?"), {code(SalesTypeCode::Credit)}).toInteger(),
              1);

    // The day-end of the day, orders and vouchers, with the cash as counted.
    DayEndInput in;
    in.firstDate = in.lastDate = clock.now().date();
    in.orders = in.vouchers = true;
    script.expectForm(T("frmProgress"));
    script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
    script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
    RunDayEnd(in, defaultDayEndSections());
    script.verify();
    EXPECT_EQ(scalar(T("SELECT COUNT(*) FROM Sales WHERE SalesStatus = 0 AND SalesType IN (1, 2)")).toInteger(), 0);

    const QByteArray file = test::fileBytes(gs().VoucherFileName);
    const std::vector<VoucherLine> rows = voucherLines(file);
    ASSERT_FALSE(rows.empty()) << file.toStdString();
    double debit = 0;
    double credit = 0;
    QStringList texts;
    for (const VoucherLine &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_TRUE(row.debit > 0 || row.credit > 0) << "a row on account 0";
        EXPECT_GE(row.debit, 0);
        EXPECT_GE(row.credit, 0);
        if (row.debit > 0)
            debit += row.amount;
        if (row.credit > 0)
            credit += row.amount;
        texts << row.text;
    }
    EXPECT_NEAR(debit, credit, 0.005) << file.toStdString();
    // Sales at both rates, the rounding, the cost of goods, cash, the card
    // and the customer's credit sale.
    for (const char *text : {"Salg", "Avrunding", "Solgte varers kost", "Kontanter", "Tilbake", "Visa",
                             "Kredittsalg"})
        EXPECT_TRUE(texts.contains(T(text))) << text << "\n" << file.toStdString();
    EXPECT_TRUE(file.contains("\"3000\"") && file.contains("\"3010\"")) << file.toStdString();
}

} // namespace
} // namespace br
