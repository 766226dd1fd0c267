/*
 * Tests the tax code window over a test till and an accounting database reached through ODBC. The
 * grid tests edit, add and delete rows through the window's model and read the Tax table back by
 * SQL, so they see what was stored and not just what is shown. The import tests press the button
 * with the operator's answers scripted: a Yes reads the codes from TxCd and replaces those in Tax.
 * The accounting database is shared between tests, so a test that changes it must put it back.
 */
#include "backoffice/FrmEditTax.h"

#include "AccountingServer.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "import/ImportSource.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace br {
namespace {

using test::AccountingServer;
using test::ScopedBinding;
using test::T;

// Runs statements on the accounting database, for a test that changes it
// and puts it back.
void onAccounting(const QStringList &statements)
{
    const QString name = QStringLiteral("brFrmEditTaxTest");
    {
        // The inner block destroys the query and the connection object before removeDatabase; Qt
        // warns and leaves queries broken when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(AccountingServer::instance().connectString());
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        for (const QString &sql : statements)
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

class FrmEditTaxTest : public ::testing::Test
{
protected:
    // AmountDue is bound to a function that reads the member at each call, so a test opens or ends
    // a sale by setting amountDue, also after the window has loaded.
    FrmEditTaxTest() : prompts(script), due(routines::AmountDue, [this] { return amountDue; })
    {
        till.setOption("ConnectStringOLEDB", AccountingServer::instance().connectString());
        till.db().Execute("DELETE FROM Tax");
        till.insert("Tax", {{"TaxCode", 3}, {"Description", T("Høy")}, {"Rate", 25.0}});
        till.insert("Tax", {{"TaxCode", 88}, {"Description", T("Egen kode")}, {"Rate", 10.0}});
    }

    QStringList taxRows() { return till.rows("SELECT TaxCode, Description, Rate, LinkedTaxCode FROM Tax ORDER BY TaxCode"); }
    // Joins the cells as the grid shows them, so an empty cell adds nothing between the bars: the
    // row for a new code, four empty cells, reads "|||".
    QStringList gridRows(FrmEditTax &w)
    {
        QStringList out;
        const EditableTableModel &m = w.Data();
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.index(r, c).data().toString();
            out << cells.join(u'|');
        }
        return out;
    }
    void expectQuestion(MsgResult answer)
    {
        script.expectMessage(T("Skal nye avgiftskoder hentes fra Visma Business?"), answer)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withTitle("Kasse 1");
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    double amountDue = 0;
    ScopedBinding<double()> due;
};

TEST_F(FrmEditTaxTest, TheImportButtonIsForVismaBusinessOnly)
{
    // Each line holds UseSAP, UseGlobal and whether the button must show.
    const bool cases[][3] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto &c : cases) {
        gs().UseSAP = c[0];
        gs().UseGlobal = c[1];
        FrmEditTax window;
        window.Load();
        EXPECT_EQ(window.btImport.visible(), c[2]) << c[0] << c[1];
    }
}

TEST_F(FrmEditTaxTest, TheGridShowsTheCodesUnderTheirCaptionsWithARowForANewOne)
{
    FrmEditTax window;
    window.Load();
    EXPECT_EQ(window.caption(), "Avgiftskoder");
    QStringList captions;
    for (int c = 0; c < 4; ++c)
        captions << window.Data().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"Kode", "Beskrivelse", "Sats", "Koblet til kode"}));
    EXPECT_EQ(gridRows(window), (QStringList{T("3|Høy|25|"), T("88|Egen kode|10|"), "|||"}));
    EXPECT_TRUE(window.Data().isNewRow(2));
}

// Each change is written at once through the window's own connection; a
// refused one is told with its engine number and the cell shows what is
// stored.
TEST_F(FrmEditTaxTest, TheGridEditsAddsAndDeletesRows)
{
    FrmEditTax window;
    window.Load();
    EditableTableModel &m = window.Data();
    EXPECT_TRUE(m.setData(m.index(0, 2), "12,5"));
    EXPECT_EQ(m.index(0, 2).data().toString(), "12,5");
    EXPECT_TRUE(m.setData(m.index(2, 0), "5")) << "the new row";
    EXPECT_TRUE(m.setData(m.index(2, 1), "Fritatt"));
    // Rows count from 0 without the captions: 0 is code 3, 1 is code 88 and 2 the code 5 just
    // added, so this deletes code 88.
    window.fg.setRow(1);
    EXPECT_TRUE(window.fg.deleteCurrentRow());
    EXPECT_EQ(taxRows(), (QStringList{T("3|Høy|12,5|<null>"), "5|Fritatt|<null>|<null>"}));

    // The expected text is the start of the message; the engine's own wording follows the number.
    script.expectMessage(QString::number(DbErr::TypeConversion) + ": ", MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Kasse 1");
    EXPECT_FALSE(m.setData(m.index(0, 2), "mye"));
    EXPECT_EQ(m.index(0, 2).data().toString(), "12,5");
    EXPECT_EQ(taxRows().first(), T("3|Høy|12,5|<null>"));
    script.verify();

    window.btClose.press();
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_EQ(m.rowCount(), 0) << "its connection is closed";
}

// The operator's No, an open sale and a connection that fails leave the
// table and the window as they were.
TEST_F(FrmEditTaxTest, AnImportThatDoesNotStartChangesNothing)
{
    const QStringList before = taxRows();
    FrmEditTax window;
    window.Load();

    expectQuestion(MsgResult::No);
    window.btImport.press();

    // 12.5 due counts as an open sale. The script has the question first and the refusal after it,
    // so the sale is checked after the operator's Yes.
    amountDue = 12.5;
    expectQuestion(MsgResult::Yes);
    script.expectMessage(T("Du må avslutte og nullstille (F4) salget før import kan startes."), MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Kasse 1");
    window.btImport.press();
    amountDue = 0;

    // The driver's text comes under a Norwegian sentence on what to check.
    till.setOption("ConnectStringOLEDB", T("DSN=ingenkilde"));
    // The setting changed after Load, so the import must read the connection string when the
    // button is pressed.
    expectQuestion(MsgResult::Yes);
    script.expectMessage(QString::number(SourceErr::ConnectionFailed)
                             + T(": Kan ikke koble til regnskapsdatabasen: datakilden eller driveren som tilkoblingen "
                                 "nevner, finnes ikke eller kan ikke startes på denne maskinen. Kontroller navnet på "
                                 "datakilden eller driveren i tilkoblingen i innstillingene.\n[unixODBC][Driver "
                                 "Manager]Data source name not found"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Kasse 1");
    window.btImport.press();

    EXPECT_FALSE(window.isUnloaded());
    EXPECT_EQ(taxRows(), before);
    script.verify();
}

TEST_F(FrmEditTaxTest, AnEmptyResultKeepsTheCodesAndClosesTheWindow)
{
    // CREATE TABLE AS copies columns and rows but no keys or indexes, so TxCd itself is emptied
    // and refilled below instead of being swapped for the copy.
    onAccounting({"CREATE TABLE TxCd_kept AS SELECT * FROM TxCd", "DELETE FROM TxCd"});
    const QStringList before = taxRows();
    FrmEditTax window;
    window.Load();
    expectQuestion(MsgResult::Yes);
    script.expectMessage(T("Finner ingen avgiftskoder i Visma."), MsgResult::No)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withTitle("Kasse 1");
    window.btImport.press();
    onAccounting({"INSERT INTO TxCd SELECT * FROM TxCd_kept", "DROP TABLE TxCd_kept"});
    // The No keeps the codes, yet the window closes, unlike after a No to the first question.
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_EQ(taxRows(), before);
    script.verify();
}

// The table holds exactly the accounting system's codes with their rates
// (0 for a Null rate), LinkedTaxCode 0; the window closes.
TEST_F(FrmEditTaxTest, TheImportReplacesTheCodes)
{
    FrmEditTax window;
    window.Load();
    expectQuestion(MsgResult::Yes);
    window.btImport.press();
    EXPECT_TRUE(window.isUnloaded());
    // Code 88, which TxCd lacks, is gone, and code 3 has a new description: nothing of the old
    // rows is merged in.
    EXPECT_EQ(taxRows(), (QStringList{
                             T("3|Utgående mva, høy sats|25|0"),
                             T("5|Fritatt for mva|0|0"),
                             T("7|Uten sats|0|0"),
                             T("14|Inngående mva, høy sats, på tjenester kjøpt fra utlandet 25%|25|0"),
                             T("31|Utgående mva, middels sats (næringsmidler)|15|0"),
                         }));
    // A level of 0 means that no transaction is still open after the import.
    EXPECT_EQ(till.db().transactionLevel(), 0);
    script.verify();
}

// A row the table refuses (here a second code of one rate, under a unique
// index) is left out and told once the others are stored.
TEST_F(FrmEditTaxTest, ARefusedRowIsLeftOutAndTheOthersStored)
{
    till.db().AppendIndex("Tax", IndexSpec{"RateIndex", {"Rate"}, false, true});
    FrmEditTax window;
    window.Load();
    expectQuestion(MsgResult::Yes);
    // The five codes have the rates 25, 0, 0, 25 and 15. One code of each repeated rate is
    // refused, which makes two messages and leaves three rows.
    for (int i = 0; i < 2; ++i)
        script.expectMessage(QString::number(DbErr::DuplicateKey) + ": ", MsgResult::OK)
            .withIcon(MsgIcon::Critical)
            .withTitle("Kasse 1")
            .whileShown([this] {
                EXPECT_EQ(till.db().transactionLevel(), 0) << "nothing waits for the operator";
                EXPECT_EQ(taxRows().size(), 3) << "told once the new codes stand whole";
            });
    window.btImport.press();
    EXPECT_TRUE(window.isUnloaded());
    const QStringList rows = taxRows();
    EXPECT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
    // Which of two codes with one rate is stored depends on the order they are read in, so the
    // code with the unshared rate 15 is the one looked for by name.
    EXPECT_TRUE(rows.contains(T("31|Utgående mva, middels sats (næringsmidler)|15|0")));
    EXPECT_FALSE(rows.contains(T("88|Egen kode|10|<null>")));
    script.verify();
}

} // namespace
} // namespace br
