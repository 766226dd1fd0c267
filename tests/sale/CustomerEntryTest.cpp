/*
 * Tests what follows when a customer number is typed on the sale screen, how a memo file gets into
 * its box and where the line discount stops. A number goes through tbCustNo_Validate, which leaves
 * either the customer found or the default customer in the fields. What the operator is asked runs
 * through script and which routines are set off is read from recorder, so both sides of an entry
 * are checked.
 */
#include "SaleScreenFixture.h"
#include "base/Windows1252.h"

#include <QFile>
#include <QTemporaryDir>

namespace br {
namespace {

class CustomerEntryTest : public test::SaleScreenTest
{
protected:
    // The screen starts out with the default customer already in its three fields, matching the
    // option, so a test must enter another customer first to see the default brought back.
    CustomerEntryTest()
    {
        till.setOption("DefaultCustomerID", "20");
        w().tbCustNo.setText("20");
        w().tbCustNm.setText("<KONTANTSALG>");
        w().tbTotDcP.setText("0");
    }

    // Takes raw bytes, so the test decides the encoding. The counter gives each memo its own name,
    // and f closes on return, which puts the bytes on disk before the caller uses the path.
    QString memoFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("memo%1.txt").arg(++memos));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    void typeCustomer(const QString &number)
    {
        w().tbCustNo.setText(number);
        bool cancel = false;
        tbCustNo_Validate(cancel);
    }

    QStringList customerFields() { return {w().tbCustNo.text(), w().tbCustNm.text(), w().tbTotDcP.text()}; }

    QTemporaryDir dir;
    int memos = 0;
};

TEST_F(CustomerEntryTest, AnExistingCustomerIsShownThenTheQuestionTheNotificationAndTheMemo)
{
    const QString memo = memoFile("Betaler med faktura\r\nRing f\xf8r levering\r\n");
    till.db().Execute("UPDATE Customers SET NotificationText = ' Husk rekvisisjon', MemoFileName = ? WHERE ID = 10",
                      {Value(memo)});
    script.expectMessage("Skal salget rekalkuleres og priser overskrives?", MsgResult::Yes)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withTitle("Kasse 1");
    script.expectMessage("Melding: Husk rekvisisjon", MsgResult::OK).withIcon(MsgIcon::Information);
    typeCustomer(" 10 ");
    script.verify();
    EXPECT_EQ(customerFields(), (QStringList{"10", "Hansen AS", "10"}));
    // After the question and the message the keys are back in the product field.
    EXPECT_EQ(recorder.take(), (QStringList{"RecalcSale", "tbProductID_GotFocus"}));
    EXPECT_EQ(w().activeControlName(), "tbProductID");
    EXPECT_TRUE(w().tbMemo.visible());
    EXPECT_EQ(w().tbMemo.text(), QString::fromUtf8("Betaler med faktura\r\nRing før levering\r\n"));

    // No keeps the prices; NoRecalc other than 0 prices again without asking.
    script.expectMessage("Skal salget rekalkuleres", MsgResult::No);
    typeCustomer("20");
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_FALSE(w().tbMemo.visible()) << "a customer without a memo file hides the memo";
    gs().NoRecalc = QStringLiteral("1");
    script.expectMessage("Melding: Husk rekvisisjon", MsgResult::OK);
    typeCustomer("10");
    script.verify();
    // No tbProductID_GotFocus this time, as the product field has kept the focus since the first
    // customer.
    EXPECT_EQ(recorder.take(), QStringList{"RecalcSale"});
}

TEST_F(CustomerEntryTest, NoCustomerOrAnUnknownOneBringsBackTheDefaultCustomerWhole)
{
    // Numbers with a fraction, a separator or text behind them are refused whole and not cut down
    // to 12, 1 or 10. The last one is too large for 32 bits.
    for (const char *typed : {"", "0", "-3", "12,5", "1.000", "abc", "999", "10 OR 1=1", "99999999999"}) {
        script.expectMessage("Skal salget rekalkuleres", MsgResult::No);
        typeCustomer("10");
        ASSERT_EQ(customerFields(), (QStringList{"10", "Hansen AS", "10"}));
        typeCustomer(typed);
        EXPECT_EQ(customerFields(), (QStringList{"20", "<KONTANTSALG>", "0"})) << typed;
    }
    script.verify();
    QStringList routines = recorder.take();
    // The focus entries come from entering customer 10. A RecalcSale left after this would mean
    // that falling back to the default customer had priced the sale again.
    routines.removeAll("tbProductID_GotFocus");
    EXPECT_TRUE(routines.isEmpty()) << routines.join(',').toStdString();
}

TEST_F(CustomerEntryTest, TheMemoLoaderReadsWindows1252LinesAndLeavesTheBoxAloneOnAMissingFile)
{
    // A lone carriage return ends a line as well, and the last line gets a line end it lacks in
    // the file.
    LoadMemo(Value(memoFile("\xc6g\rsist linje")));
    EXPECT_EQ(w().tbMemo.text(), QString::fromUtf8("Æg\r\nsist linje\r\n"));
    EXPECT_TRUE(w().tbMemo.visible());

    LoadMemo(Value(dir.filePath("finnes-ikke.txt")));
    LoadMemo(Value(dir.path()));
    EXPECT_EQ(w().tbMemo.text(), QString::fromUtf8("Æg\r\nsist linje\r\n")) << "a missing file or a folder changes nothing";
    EXPECT_TRUE(w().tbMemo.visible());

    LoadMemo(Value(memoFile("")));
    EXPECT_EQ(w().tbMemo.text(), "");
    EXPECT_TRUE(w().tbMemo.visible());

    for (const Value &none : {Value::null(), Value(QString())}) {
        // Shown again in each round, as the first round has hidden the box and the second would
        // otherwise prove nothing.
        w().tbMemo.setVisible(true);
        LoadMemo(none);
        EXPECT_FALSE(w().tbMemo.visible());
    }
}

TEST_F(CustomerEntryTest, ADiscountAboveOneHundredPercentIsRefused)
{
    for (const char *allowed : {"100", "-5", "99,99", "abc"}) {
        w().tbDiscount.setText(allowed);
        EXPECT_EQ(w().tbDiscount.text(), allowed);
    }
    for (const char *refused : {"100,5", "100.5", "250"}) {
        script.expectMessage("Rabatten kan ikke være mer enn 100%.", MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Kasse 1");
        w().tbDiscount.setText(refused);
        // The check runs on the text change itself. The 0,00 put in passes it without a second
        // message, and its four characters are selected so that the next key replaces them.
        EXPECT_EQ(w().tbDiscount.text(), "0,00") << refused;
        EXPECT_EQ(w().tbDiscount.selLength(), 4);
    }
    script.verify();
}

} // namespace
} // namespace br
