/*
 * Looks up products by number, bar code and scan code through SeekProduct() and checks the product
 * found, the index used, the texts put into the entry field and the messages shown. A scan code
 * leads to another text, which is written to the entry field and looked up in turn, so the
 * recorded changes show the path taken. The fixture stores a small web of codes: a direct one, a
 * chain, a dead end, one naming itself and a cycle. Two options steer the search, and both are set
 * anew for each test.
 */
#include "sale/FrmMain.h"
#include "sale/MainWindowRoutines.h"
#include "ScriptedPrompt.h"
#include "sale/SeekProduct.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// Shown only while the ProductNotFound option is 1.
const QString ProductNotFound = QStringLiteral("Finner ikke produktnummeret i Produktnummer eller Strekkode.");
// Shown for a scan code that names itself, whatever that option says.
const QString SelfMapped = QStringLiteral(
    "Det finnes en rad i Strekkoder der Produktnummer og Strekkode er den samme men produknummeret finnes ikke.\n\n"
    "Det er ikke så greit...");

class SeekProductTest : public ::testing::Test
{
protected:
    SeekProductTest() : prompts(script)
    {
        resetFrmMain();
        // Records the text after each change, in order, which gives the tests the whole path and
        // not just the last text.
        routines::tbProductID_Change.bind([this] { changes << frmMain().tbProductID.text(); });
        till.insert("Products", {{"ID", "1001"}, {"BarCode", "7040000000011"}, {"Description", "Kaffe"}});
        // This bar code equals the first product's number, so "1001" fits two products and the
        // order of the search decides.
        till.insert("Products", {{"ID", "2002"}, {"BarCode", "1001"}, {"Description", "Te"}});
        // S2 reaches 1001 by way of S1, S3 names a product that does not exist, and C1, C2 and C3
        // lead round to C1 again.
        for (const auto &[code, product] : std::vector<std::pair<QString, QString>>{{"S1", "1001"},
                                                                                   {"S2", "S1"},
                                                                                   {"S3", "9999"},
                                                                                   {"SELF", "SELF"},
                                                                                   {"C1", "C2"},
                                                                                   {"C2", "C3"},
                                                                                   {"C3", "C1"}})
            till.insert("ScanCode", {{"ScanCode", code}, {"ProductID", product}});
        till.setOption("ScanCodeImportQuery", "SELECT * FROM Strekkoder");
        till.setOption("ProductNotFound", 0);
    }
    ~SeekProductTest() override
    {
        // Unbound before the form is reset, because the handler refers to this fixture or, in one
        // test, to a local variable that is gone by now.
        routines::tbProductID_Change.unbind();
        resetFrmMain();
    }

    // Reads the row the shared recordset stands on, so it tells something only after a successful
    // search.
    QString current() const { return gs().rsProducts->value("ID").toText(); }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    QStringList changes;
};

TEST_F(SeekProductTest, TheProductNumberComesBeforeAnotherProductsBarCode)
{
    SeekProduct("1001");
    EXPECT_TRUE(gs().ProductFound);
    EXPECT_EQ(current(), "1001");
    EXPECT_EQ(gs().rsProducts->Index(), "PrimaryKey");
}

TEST_F(SeekProductTest, ABarCodeFindsItsProductOnTheBarCodeIndex)
{
    SeekProduct("7040000000011");
    EXPECT_TRUE(gs().ProductFound);
    EXPECT_EQ(current(), "1001");
    EXPECT_EQ(gs().rsProducts->Index(), "BarCodeIndex");

    // The previous search left the recordset on the bar code index; a search by number must not
    // depend on that.
    SeekProduct("2002");
    EXPECT_EQ(current(), "2002");
    EXPECT_EQ(gs().rsProducts->Index(), "PrimaryKey");
}

TEST_F(SeekProductTest, ScanCodesAreSearchedOnlyWhileTheirImportQueryIsSet)
{
    // Blanks count as not set, and so does Null further down. S1 has its row all the while, so
    // only the option keeps it from being found.
    till.setOption("ScanCodeImportQuery", "  ");
    SeekProduct("S1");
    EXPECT_FALSE(gs().ProductFound);
    EXPECT_TRUE(changes.isEmpty());

    till.setOption("ScanCodeImportQuery", Value::null());
    SeekProduct("S1");
    EXPECT_FALSE(gs().ProductFound);
}

TEST_F(SeekProductTest, AScanCodePutsItsProductIntoTheEntryFieldAndFindsIt)
{
    SeekProduct("S1");
    EXPECT_TRUE(gs().ProductFound);
    EXPECT_EQ(current(), "1001");
    EXPECT_EQ(frmMain().tbProductID.text(), "1001");
    EXPECT_EQ(changes, QStringList{"1001"});
}

TEST_F(SeekProductTest, AScanCodeNamingAnotherScanCodeIsFollowed)
{
    SeekProduct("S2");
    EXPECT_TRUE(gs().ProductFound);
    EXPECT_EQ(current(), "1001");
    // Each step of the chain passes through the entry field: first S1, then 1001.
    EXPECT_EQ(changes, (QStringList{"S1", "1001"}));
}

TEST_F(SeekProductTest, AScanCodeOfAMissingProductIsReportedByBothLookUps)
{
    till.setOption("ProductNotFound", 1);
    // One search gives the same message twice, as the look-up of 9999 fails and then that of S3
    // too.
    script.expectMessage(ProductNotFound, MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle("Kasse 1");
    script.expectMessage(ProductNotFound, MsgResult::OK);
    SeekProduct("S3");
    script.verify();
    EXPECT_FALSE(gs().ProductFound);
}

TEST_F(SeekProductTest, AScanCodeMappedToItselfIsReportedWhateverTheSetting)
{
    script.expectMessage(SelfMapped, MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle("Kasse 1");
    SeekProduct("SELF");
    script.verify();

    till.setOption("ProductNotFound", 1);
    // With the option at 1 the general message follows the special one, and only once, unlike the
    // two for S3.
    script.expectMessage(SelfMapped, MsgResult::OK);
    script.expectMessage(ProductNotFound, MsgResult::OK);
    SeekProduct("SELF");
    script.verify();
    EXPECT_FALSE(gs().ProductFound);
}

TEST_F(SeekProductTest, ACycleOfScanCodesEndsAsNotFound)
{
    SeekProduct("C1");
    EXPECT_FALSE(gs().ProductFound);
    // The search stops when it is back at C1, the code it began with, and that code is what
    // remains in the entry field.
    EXPECT_EQ(changes, (QStringList{"C2", "C3", "C1"}));
}

TEST_F(SeekProductTest, ACycleEndsAlsoWhenTheFieldsChangeHandlingLooksUpOnItsOwn)
{
    int calls = 0;
    // Replaces the recording handler, so each write to the entry field now starts a search within
    // the search.
    routines::tbProductID_Change.bind([&] {
        ++calls;
        const QString text = frmMain().tbProductID.text().trimmed();
        if (!text.isEmpty())
            SeekProduct(text);
    });
    SeekProduct("C1");
    EXPECT_FALSE(gs().ProductFound);
    // At least the three steps of the plain cycle must occur. The upper bound only proves that the
    // nested searches come to an end; the exact number is left open.
    EXPECT_GE(calls, 3);
    EXPECT_LT(calls, 50);
}

TEST_F(SeekProductTest, AFailedLookUpIsSilentUnlessTheSettingIsOne)
{
    // Only the value 1 switches the message on; other numbers, negative ones and Null stay silent.
    for (const Value &setting : {Value(0), Value(2), Value(-1), Value::null()}) {
        till.setOption("ProductNotFound", setting);
        SeekProduct("nothing");
        EXPECT_FALSE(gs().ProductFound);
    }
    EXPECT_TRUE(script.asked().empty());
}

} // namespace
} // namespace br
