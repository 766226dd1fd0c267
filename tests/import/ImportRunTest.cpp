#include "import/Import.h"
#include "TillTexts.h"

#include "base/EndProgram.h"
#include "core/CoreRoutines.h"
#include "core/FrmProgress.h"
#include "core/GlobalState.h"
#include "db/Recordset.h"
#include "form/CommandLinePrompt.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/time.h>

#include <array>
#include <functional>
#include <optional>

namespace br {
namespace {

using br::test::EndImportQuestion;

using test::T;

const QString runProductsFile = T(BR_TEST_FIXTURES "/import/products.xml");
const QString pricesFile = T(BR_TEST_FIXTURES "/import/pricematrix.xml");
const QString runQuestion = T("Skal import av produkter og priser startes?\n(husk å ta sikkerhetskopi av databasen først)");
// A connection that fails at once: no driver by that name.
const QString deadConnection = T("Driver={Ingen slik driver};Server=regnskap;UID=kasse;PWD=Hemmelig1");

// A till with old master data and the settings of a shop that imports its
// products and price rules from data files; the other sections read over a
// connection that cannot be made.
class ImportRunTest : public ::testing::Test
{
protected:
    ImportRunTest()
    {
        GlobalState &g = gs();
        g.XMLFileNameForProducts = runProductsFile;
        g.XMLFileNameForPriceMatrix = pricesFile;
        g.SubProducts = T("0");
        till.setOption(T("ConnectStringOLEDB"), deadConnection);
        till.setOption(T("ProductImportQuery"), T("SELECT * FROM Prod"));
        till.setOption(T("PriceImportQuery"), T("SELECT * FROM PrDcMat"));
        till.setOption(T("GrossPrices"), 1);
        till.setOption(T("RoundOffPrice"), 0);
        till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Gammel vare")}});
        till.insert(T("Products"), {{T("ID"), T("9002")}, {T("Description"), T("Gammel vare 2")}});
        till.insert(T("PriceMatrix"), {{T("ProdNo"), T("9001")}, {T("CustNo"), 1}, {T("Status"), 1}});
        till.insert(T("Tax"), {{T("TaxCode"), 3}, {T("Description"), T("Høy sats")}, {T("Rate"), 25}});
        till.insert(T("SubProducts"), {{T("ProductID"), T("9001")}, {T("SubProductID"), T("9002")}});
        till.insert(T("ScanCode"), {{T("ScanCode"), T("111")}, {T("ProductID"), T("9001")}});
        routines::AmountDue.bind([] { return 0.0; });
        before = setEndProgramHandler(throwProgramEnded);
    }
    ~ImportRunTest() override
    {
        setEndProgramHandler(before);
        routines::AmountDue.unbind();
    }

    QStringList column(const char *sql) { return till.rows(T(sql)); }
    QStringList productIDs() { return column("SELECT ID FROM Products ORDER BY ID"); }
    QStringList priceRules() { return column("SELECT ProdNo, CustNo FROM PriceMatrix ORDER BY ProdNo, CustNo"); }

    // The error question of a section whose source cannot be opened,
    // answered No.
    void expectSourceError(MsgResult answer = MsgResult::No)
    {
        script.expectMessage(EndImportQuestion, answer).withTitle(T("Feilmelding"));
    }

    // Runs the import; the exit status when it ended the program.
    std::optional<int> run(bool silent, bool *result = nullptr)
    {
        try {
            const bool r = ImportProductsVBus(silent);
            if (result)
                *result = r;
        } catch (const ProgramEnded &e) {
            return e.exitCode;
        }
        return std::nullopt;
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    EndProgramHandler before = nullptr;
    const QStringList oldProducts{T("9001"), T("9002")};
    const QStringList oldRules{T("9001|1")};
};

TEST_F(ImportRunTest, AnOpenSaleRefusesTheRunBeforeAnythingIsAsked)
{
    routines::AmountDue.bind([] { return 12.5; });
    script.expectMessage(T("Du må avslutte og nullstille (F4) salget før import kan startes."), MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle(T("Kasse 1"));
    bool result = true;
    EXPECT_EQ(run(false, &result), std::nullopt);
    EXPECT_FALSE(result);
    script.verify();
    EXPECT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(productIDs(), oldProducts);
}

TEST_F(ImportRunTest, NoShowsTheProgressWindowAndClosesItWithNothingChanged)
{
    script.expectMessage(runQuestion, MsgResult::No).withButtons(MsgButtons::YesNo).withIcon(MsgIcon::Question);
    script.expectForm(T("frmProgress"), [](Form &) {}).modal(false);
    bool result = true;
    EXPECT_EQ(run(false, &result), std::nullopt);
    EXPECT_FALSE(result);
    script.verify();
    EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
    EXPECT_EQ(productIDs(), oldProducts);
    EXPECT_EQ(priceRules(), oldRules);
}

// The products and price rules come from their files; the tax codes read
// over the connection, which fails: its table stays as it was, the error
// asked once, and the run ends normally without the closing steps.
TEST_F(ImportRunTest, ASilentRunReplacesProductsAndPriceRulesFromTheFiles)
{
    // The bar as the window is unloaded: the last section's range, full.
    std::optional<std::array<int, 3>> bar;
    script.expectForm(T("frmProgress"), [&](Form &f) {
        auto *window = dynamic_cast<FrmProgress *>(&f);
        ASSERT_NE(window, nullptr);
        window->addWindowListener([&bar, window](Form::WindowChange change) {
            if (change == Form::WindowChange::Unloaded)
                bar = {window->ProgressBar.min(), window->ProgressBar.max(), window->ProgressBar.value()};
        });
    });
    expectSourceError();
    gs().IsAdministrator = true;
    bool result = false;
    EXPECT_EQ(run(true, &result), std::nullopt);
    EXPECT_TRUE(result);
    script.verify();
    const QString asked = script.messageTexts().join(T("\n"));
    EXPECT_FALSE(asked.contains(T("Hemmelig1"))) << asked.toStdString();

    EXPECT_EQ(productIDs(), (QStringList{T("1001 "), T("1002"), T("1003")}));
    EXPECT_EQ(column("SELECT ProdNo, CustNo, R2, R3, FrDt, ToDt, SalePr, String1, Bool1, ProdPrGr, SaleDcP, Status "
                     "FROM PriceMatrix ORDER BY ProdNo")
                  .join(T("\n"))
                  .toStdString(),
              T(" |10002|0|0|0|0|0| |False|5|12,5|<null>\n"
                "1001|10001|4|7|20260101|20261231|35,5|Avtale|True|0|0|<null>\n"
                "1003|<null>|0|0|0|0|0| |False|0|0|<null>").toStdString());
    // Left alone: the tax codes (their source failed), the sub-products and
    // scan codes (not asked for).
    EXPECT_EQ(column("SELECT TaxCode, Rate FROM Tax"), QStringList{T("3|25")});
    EXPECT_EQ(column("SELECT ProductID FROM SubProducts"), QStringList{T("9001")});
    EXPECT_EQ(column("SELECT ScanCode FROM ScanCode"), QStringList{T("111")});
    // No index rebuild: the login keeps its rights.
    EXPECT_TRUE(gs().IsAdministrator);
    EXPECT_EQ(bar, (std::array<int, 3>{1, 4, 4}));
    EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
    // The shared cursors are open on the new rows.
    EXPECT_EQ(gs().rsProducts->RecordCount(), 3);
    EXPECT_EQ(gs().rsPriceMatrix->RecordCount(), 3);
}

TEST_F(ImportRunTest, YesRebuildsTheIndexesSaysSoAndEndsTheProgram)
{
    script.expectMessage(runQuestion, MsgResult::Yes);
    script.expectForm(T("frmProgress"), [](Form &) {});
    expectSourceError();
    script.expectMessage(T("Import er nå ferdig.\nProgrammet avsluttes og må startes på nytt."), MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle(T("Kasse 1"));
    gs().IsAdministrator = true;
    EXPECT_EQ(run(false), 0);
    script.verify();
    EXPECT_FALSE(gs().IsAdministrator);
    EXPECT_EQ(productIDs().size(), 3);
    EXPECT_EQ(gs().rsProducts->Index(), T("PrimaryKey"));
}

// Yes to an error ends the program at once; what the finished sections
// stored is kept.
TEST_F(ImportRunTest, YesToAnErrorEndsTheProgramKeepingWhatWasStored)
{
    gs().XMLFileNameForPriceMatrix.clear(); // the price rules by query, over the dead connection
    script.expectForm(T("frmProgress"), [](Form &) {});
    expectSourceError(MsgResult::Yes);
    EXPECT_EQ(run(true), 1);
    script.verify();
    EXPECT_EQ(productIDs().size(), 3);
    EXPECT_EQ(priceRules(), oldRules);
}

// The products file with its rows between <rs:data> and </rs:data> replaced.
QString productsFileWithRows(const QTemporaryDir &dir, const QString &name, const QByteArray &rows)
{
    QFile in(runProductsFile);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    const qsizetype from = text.indexOf("<rs:data>") + 9;
    text.replace(from, text.indexOf("</rs:data>") - from, rows);
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    return path;
}

// A run that ends at a question (Yes to ending, or a command-line job, which
// nobody answers) leaves the table of the section it was in as it was, and
// nothing waits on the operator inside a transaction; the sections finished
// before it stand.
TEST_F(ImportRunTest, ARunEndedAtAQuestionLeavesTheTableItWasReplacingWhole)
{
    QTemporaryDir dir;
    const QString badSecondRow = productsFileWithRows(
        dir, T("bad.xml"),
        "<z:row ID='2001' Description='Ny vare' Price='10'/>\n<z:row ID='2002' Price='20'/>\n"
        "<z:row ID='2003' Description='Tredje' Price='30'/>\n");
    QByteArray empty;
    for (int i = 0; i < 2000000; ++i)
        empty += "<z:row/>\n";
    const QString emptyRows = productsFileWithRows(dir, T("empty-rows.xml"), empty);
    empty.clear();
    const QString nullGroup = T(BR_TEST_FIXTURES "/import/pricematrix-nullgroup.xml");

    struct Case
    {
        const char *name;
        QString products, prices;
        bool commandLine;
        QStringList productsAfter;
    };
    const QStringList newProducts{T("1001 "), T("1002"), T("1003")};
    const Case cases[] = {
        {"second product without a description, Yes", badSecondRow, pricesFile, false, oldProducts},
        {"second product without a description, command line", badSecondRow, pricesFile, true, oldProducts},
        {"2,000,000 empty rows, command line", emptyRows, pricesFile, true, oldProducts},
        {"a price rule without its group after the products, Yes", runProductsFile, nullGroup, false, newProducts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gs().XMLFileNameForProducts = c.products;
        gs().XMLFileNameForPriceMatrix = c.prices;
        ScriptedPrompt local;
        CommandLinePrompt job{T("BrastelPOS")};
        std::optional<ScopedPrompt> scoped2;
        if (c.commandLine) {
            scoped2.emplace(job);
            testing::internal::CaptureStderr();
        } else {
            scoped2.emplace(local);
            local.expectForm(T("frmProgress"), [](Form &) {});
            local.expectMessage(T("94 Mangler verdi: feltet '"), MsgResult::Yes).withTitle(T("Feilmelding")).whileShown([&] {
                EXPECT_EQ(gs().db->transactionLevel(), 0);
                EXPECT_EQ(productIDs(), c.productsAfter);
                EXPECT_EQ(priceRules(), oldRules);
            });
        }
        EXPECT_EQ(run(true), 1);
        if (c.commandLine) {
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("94 Mangler verdi: feltet '"), std::string::npos) << said;
        }
        local.verify();
        EXPECT_EQ(gs().db->transactionLevel(), 0);
        EXPECT_EQ(productIDs(), c.productsAfter);
        EXPECT_EQ(priceRules(), oldRules);
        EXPECT_EQ(column("SELECT TaxCode FROM Tax"), QStringList{T("3")});
        till.db().Execute(T("DELETE FROM Products"));
        till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Gammel vare")}});
        till.insert(T("Products"), {{T("ID"), T("9002")}, {T("Description"), T("Gammel vare 2")}});
    }
}

// A row the database refuses while the table is being refilled undoes the
// whole section, and the failure is asked about once its transaction is
// closed; No goes on with the next section. The last message says which
// table is as it was, not that the import is done.
TEST_F(ImportRunTest, AWriteThatFailsUndoesItsSectionAndIsAskedAfterTheRollback)
{
    till.db().Execute(T("CREATE TRIGGER RefuseOne BEFORE INSERT ON Products WHEN NEW.ID = '1003' "
                        "BEGIN SELECT RAISE(ABORT, 'Nektet'); END"));
    script.expectMessage(runQuestion, MsgResult::Yes);
    script.expectForm(T("frmProgress"), [](Form &) {});
    script.expectMessage(T("Nektet"), MsgResult::No).withTitle(T("Feilmelding")).whileShown([&] {
        EXPECT_EQ(gs().db->transactionLevel(), 0);
        EXPECT_EQ(productIDs(), oldProducts);
    });
    expectSourceError();
    script.expectMessage(T("Importen ble ikke fullført: produktene ble ikke importert og er som før importen"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    EXPECT_EQ(run(false), 0);
    script.verify();
    EXPECT_EQ(productIDs(), oldProducts);
    EXPECT_EQ(priceRules().size(), 3) << "the next section ran";
    EXPECT_EQ(gs().rsProducts->RecordCount(), 2);
}

// A missing or empty file is the same as a failed query: its table whole,
// the next section runs.
TEST_F(ImportRunTest, AProductSourceThatFailsOrIsEmptyLeavesProductsWhole)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(T("empty.xml"));
    {
        QFile in(runProductsFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(in.readAll());
        const qsizetype from = text.indexOf(T("<rs:data>")) + 9;
        text.remove(from, text.indexOf(T("</rs:data>")) - from);
        QFile out(empty);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    struct Case { QString file; int errors; };
    const Case cases[] = {{T("/finnes/ikke/Product.DAT"), 2}, {empty, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        ScriptedPrompt local;
        ScopedPrompt scoped2{local};
        gs().XMLFileNameForProducts = c.file;
        local.expectForm(T("frmProgress"), [](Form &) {});
        for (int i = 0; i < c.errors; ++i)
            local.expectMessage(EndImportQuestion, MsgResult::No);
        EXPECT_EQ(run(true), std::nullopt);
        local.verify();
        EXPECT_EQ(productIDs(), oldProducts);
        EXPECT_EQ(priceRules().size(), 3);
        if (c.errors == 2) {
            EXPECT_TRUE(local.messageTexts().first().startsWith(T("3024 "))) << local.messageTexts().first().toStdString();
        }
    }
}

// The products file with product 1002's bar code 300 characters long,
// which the file declares it may be and the column cannot take.
bool writeProductsWithALongBarCode(const QString &file)
{
    QFile in(runProductsFile);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(in.readAll());
    text.replace(QStringLiteral("dt:maxLength='20'"), QStringLiteral("dt:maxLength='400'"));
    text.replace(QStringLiteral("ID='1002'"), QStringLiteral("ID='1002' BarCode='%1'").arg(QString(300, u'7')));
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) > 0;
}

// A value its column cannot take (a bar code longer than the column) is
// asked about; on No the product is stored without it and the run goes on.
TEST_F(ImportRunTest, AValueTheColumnCannotTakeIsAskedAndLeftOut)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(T("Product.DAT"));
    ASSERT_TRUE(writeProductsWithALongBarCode(file));
    gs().XMLFileNameForProducts = file;
    gs().XMLFileNameForPriceMatrix.clear();
    till.setOption(T("PriceImportQuery"), Value::null());
    script.expectForm(T("frmProgress"), [](Form &) {});
    script.expectMessage(EndImportQuestion, MsgResult::No).withTitle(T("Feilmelding"));
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_TRUE(script.messageTexts().first().startsWith(T("3163 "))) << script.messageTexts().first().toStdString();
    EXPECT_EQ(column("SELECT ID, BarCode, Description FROM Products ORDER BY ID").join(T("\n")).toStdString(),
              "1001 |7038010000010|Blåbærsyltetøy  Mor s  450 g\n1002|<null>|Ål\n1003| |Kaffe  malt ");
}

// A file written again while its rows are read is not imported as it now
// is: the pass that meets the change fails, and the table stays as it was.
TEST_F(ImportRunTest, AFileChangedWhileItIsReadLeavesItsTableWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(T("Product.DAT"));
    // A value too long for its column: its question comes while the rows
    // are read.
    ASSERT_TRUE(writeProductsWithALongBarCode(file));
    gs().XMLFileNameForProducts = file;
    gs().XMLFileNameForPriceMatrix.clear();
    till.setOption(T("PriceImportQuery"), Value::null());
    script.expectForm(T("frmProgress"), [](Form &) {});
    script.expectMessage(EndImportQuestion, MsgResult::No).withTitle(T("Feilmelding")).whileShown([&] {
        const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(file).constData(), later), 0);
    });
    script.expectMessage(EndImportQuestion, MsgResult::No).withTitle(T("Feilmelding"));
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    ASSERT_EQ(script.messageTexts().size(), 2);
    EXPECT_TRUE(script.messageTexts()[1].startsWith(T("3343 Filen '%1' ble endret").arg(file)))
        << script.messageTexts()[1].toStdString();
    EXPECT_EQ(productIDs(), oldProducts);
}

// Which sections run: each one that reads over the dead connection asks its
// error question once, so the count of questions shows which ran.
TEST_F(ImportRunTest, TheSectionsRunUnderTheirConditions)
{
    struct Case { const char *subProducts; Value scanQuery; Value priceQuery; QString priceFile; int connections; };
    const Case cases[] = {
        {"1", Value::null(), T("SELECT"), pricesFile, 2},           // sub-products, tax
        {" 1 ", Value::null(), T("SELECT"), pricesFile, 2},
        {"1x", Value::null(), T("SELECT"), pricesFile, 2},
        {"0", Value::null(), T("SELECT"), pricesFile, 1},           // tax only
        {"2", T("   "), T("SELECT"), pricesFile, 1},
        {"01.5", Value::null(), T("SELECT"), pricesFile, 1},
        {"", Value::null(), T("SELECT"), pricesFile, 1},
        {"0", T(" SELECT SCd"), T("SELECT"), pricesFile, 2},        // scan codes, tax
        {"0", Value::null(), T("   SELEC"), pricesFile, 0},         // 5 characters: no prices, no tax
        {"0", Value::null(), Value::null(), pricesFile, 0},
        {"0", Value::null(), T("SELECT"), QString(), 2},            // prices by query, tax
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.subProducts) + " / " + c.scanQuery.toText().toStdString() + " / "
                     + c.priceQuery.toText().toStdString());
        ScriptedPrompt local;
        ScopedPrompt scoped2{local};
        gs().SubProducts = T(c.subProducts);
        gs().XMLFileNameForPriceMatrix = c.priceFile;
        till.setOption(T("ScanCodeImportQuery"), c.scanQuery);
        till.setOption(T("PriceImportQuery"), c.priceQuery);
        local.expectForm(T("frmProgress"), [](Form &) {});
        for (int i = 0; i < c.connections; ++i)
            local.expectMessage(EndImportQuestion, MsgResult::No);
        // A price file named while the query is too short to run is not
        // imported, and the run says so.
        const QString query = c.priceQuery.isNull() ? QString() : c.priceQuery.toText().trimmed();
        if (query.size() <= 5 && !c.priceFile.isEmpty())
            local.expectMessage(T("Filen '%1' er ikke importert: spørringen under 'Priser'").arg(c.priceFile),
                                MsgResult::OK)
                .withIcon(MsgIcon::Exclamation);
        EXPECT_EQ(run(true), std::nullopt);
        local.verify();
        EXPECT_EQ(column("SELECT ProductID FROM SubProducts"), QStringList{T("9001")});
        EXPECT_EQ(column("SELECT ScanCode FROM ScanCode"), QStringList{T("111")});
    }
}

// A Null price group cannot be read as a number: the error is asked, and on
// No the rule is stored with the column's default group (none).
TEST_F(ImportRunTest, ANullPriceGroupIsAskedAndTheRuleStoredWithoutIt)
{
    gs().XMLFileNameForPriceMatrix = T(BR_TEST_FIXTURES "/import/pricematrix-nullgroup.xml");
    script.expectForm(T("frmProgress"), [](Form &) {});
    // Mid-section, what was stored is committed and nothing waits on the
    // operator inside a transaction.
    script.expectMessage(T("94 "), MsgResult::No).withTitle(T("Feilmelding")).whileShown([] {
        EXPECT_EQ(gs().db->transactionLevel(), 0);
    });
    expectSourceError();
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_EQ(column("SELECT ProdNo, CustNo, CustPrGr, CustPrG2, SaleDcP FROM PriceMatrix"),
              QStringList{T("1002|10001|<null>|9|7,5")});
}

} // namespace
} // namespace br
