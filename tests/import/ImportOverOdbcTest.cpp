#include "import/Import.h"

#include "base/EndProgram.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "import/ImportSource.h"
#include "AccountingQueries.h"
#include "AccountingServer.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

// The full product import reading every section over the connection to the
// accounting database of tests/fixtures/accounting/, with the shop's sample
// queries in Options.
namespace br {
namespace {

using test::AccountingServer;
using test::T;
using test::TillDatabase;
using OdbcRows = std::vector<std::string>;

// The columns of each target table that the tests compare.
const std::map<QString, QString> tableQueries = {
    {T("Products"), T("SELECT ID, BarCode, Description, Price, ProdPrGr, ProdPrG2, CostPrice, Factor, DefaultQty, "
                      "VATCode, UseSN, SalesAccount, DebitCostAccount, CreditCostAccount, StockBalance, ExcDisc "
                      "FROM Products")},
    {T("SubProducts"), T("SELECT ProductID, SubProductID, Factor, DefaultQty FROM SubProducts")},
    {T("ScanCode"), T("SELECT ScanCode, ProductID FROM ScanCode")},
    {T("PriceMatrix"), T("SELECT ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, FrDt, ToDt, R1, R2, R3, R6, "
                         "SalePr, CstPr, PurcPr, SaleDcP, SaleDcAm, Fixed FROM PriceMatrix")},
    {T("Tax"), T("SELECT TaxCode, Description, Rate, LinkedTaxCode FROM Tax")},
};

// The tables after a run that read every source: the accounting system's
// rows through the field maps, one text a row, its columns between "|".
const std::map<QString, OdbcRows> imported = {
    {T("Products"),
     {
         // The net price with the VAT of the till's tax code as it was before the run.
         "1001|7038010000010|Kaffe, hele bønner 500 g|99|10|0|40|1|1|3|0|3000|4300|1460|12|0",
         "1002|70380  2    9|Blåbærsyltetøy  Mor s   450 g    2 |50,6|20|21|21|1|1|31|1|3010|4310|1461|7,5|0",
         // Leading blanks go, trailing stay; no price rule: price 0, cost Null.
         "1003 | |Ål i gelé|0|0|0|<null>|1|1|3|0|0|0|0|0|0",
     }},
    {T("SubProducts"), {"1001|1002|1|2", "1001|1003 |1|<null>", "1002|1001|1|0,5"}},
    {T("ScanCode"), {"2200001 |1002", "7038010000027|1001"}},
    {T("PriceMatrix"),
     {
         // A rule without product: one space.
         " |0|3|0|10|0|20260101|20261231|0|0|0|0|0|0|0|5|0|0",
         "1001|0|0|0|0|0|0|0|0|0|0|0|79,2|40|38,5|0|0|0",
         "1001|0|0|0|0|0|0|0|0|4|7|0|75|40|0|0|0|1",
         "1001|10001|0|0|0|0|0|0|0|0|0|0|0|0|0|10|0|0",
         "1002|0|0|0|0|0|0|0|0|0|0|0|40|20|19|0|0|0",
         "1002|0|0|0|0|0|20270101|0|0|0|0|0|44|21|20|0|0|0",
         // No customer number: Null.
         "1002|<null>|2|1|20|21|0|0|1|0|0|9|0|0|0|0|2,5|0",
     }},
    {T("Tax"),
     {
         // Cut to 50 characters; a Null rate 0.
         "14|Inngående mva, høy sats, på tjenester kjøpt fra ut|25|0",
         "3|Utgående mva, høy sats|25|0",
         "31|Utgående mva, middels sats (næringsmidler)|15|0",
         "5|Fritatt for mva|0|0",
         "7|Uten sats|0|0",
     }},
};

// A table of the accounting database emptied while one lives, its rows put
// back at the end.
class EmptiedTable
{
public:
    explicit EmptiedTable(const QString &table) : m_table(table)
    {
        run(QStringLiteral("CREATE TABLE %1_kept AS SELECT * FROM %1").arg(m_table));
        run(QStringLiteral("DELETE FROM %1").arg(m_table));
    }
    ~EmptiedTable()
    {
        run(QStringLiteral("INSERT INTO %1 SELECT * FROM %1_kept").arg(m_table));
        run(QStringLiteral("DROP TABLE %1_kept").arg(m_table));
        QSqlDatabase::removeDatabase(QLatin1String(connectionName));
    }
    EmptiedTable(const EmptiedTable &) = delete;
    EmptiedTable &operator=(const EmptiedTable &) = delete;

private:
    static constexpr const char *connectionName = "brEmptiedTable";
    static void run(const QString &sql)
    {
        QSqlDatabase db = QSqlDatabase::contains(QLatin1String(connectionName))
                              ? QSqlDatabase::database(QLatin1String(connectionName))
                              : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QLatin1String(connectionName));
        db.setDatabaseName(AccountingServer::instance().connectString());
        ASSERT_TRUE(db.isOpen() || db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QString m_table;
};

// A till with rows of its own in every table the run replaces, the sample
// queries in Options over the accounting database, sub-products on, prices
// without VAT in the accounting system and rounded to the øre.
class OdbcTill
{
public:
    OdbcTill()
    {
        till.setOption(T("ConnectStringOLEDB"), AccountingServer::instance().connectString());
        till.setOption(T("ProductImportQuery"), test::productImportQuery);
        till.setOption(T("ScanCodeImportQuery"), test::scanCodeImportQuery);
        till.setOption(T("PriceImportQuery"), test::priceImportQuery);
        till.setOption(T("GrossPrices"), 0);
        till.setOption(T("RoundOffPrice"), 0);
        gs().SubProducts = T("1");
        // The rates of 3 and 31 are those the prices take.
        till.insert(T("Products"), {{T("ID"), T("9001")}, {T("Description"), T("Gammel vare")}, {T("Price"), 10.0}});
        till.insert(T("SubProducts"), {{T("ProductID"), T("9001")}, {T("SubProductID"), T("9002")}, {T("Factor"), 3.0}});
        till.insert(T("ScanCode"), {{T("ScanCode"), T("999")}, {T("ProductID"), T("9001")}});
        // A rule made in the till and not yet sent.
        till.insert(T("PriceMatrix"), {{T("ProdNo"), T("9001")}, {T("SalePr"), 5.0}, {T("Status"), 1}});
        till.insert(T("Tax"), {{T("TaxCode"), 3}, {T("Description"), T("Høy")}, {T("Rate"), 25.0}});
        till.insert(T("Tax"), {{T("TaxCode"), 31}, {T("Description"), T("Middels")}, {T("Rate"), 15.0}});
        till.insert(T("Tax"), {{T("TaxCode"), 88}, {T("Description"), T("Gammel kode")}, {T("Rate"), 10.0}});
        // The shared cursors see the rows.
        CloseTables();
        OpenTables();
        before = tables();
        routines::AmountDue.bind([] { return 0.0; });
    }
    ~OdbcTill() { routines::AmountDue.unbind(); }
    OdbcTill(const OdbcTill &) = delete;
    OdbcTill &operator=(const OdbcTill &) = delete;

    void setOption(const char *column, const QString &value) { till.setOption(T(column), value); }

    std::map<QString, OdbcRows> tables()
    {
        std::map<QString, OdbcRows> all;
        for (const auto &[table, sql] : tableQueries) {
            auto rs = till.db().OpenRecordset(sql, dbOpenSnapshot);
            OdbcRows rows;
            for (; !rs->Eof(); rs->MoveNext()) {
                QStringList row;
                for (int i = 0; i < rs->fieldCount(); ++i) {
                    const Value v = rs->value(i);
                    row << (v.isNull() ? T("<null>") : v.toText());
                }
                rows.push_back(row.join(u'|').toStdString());
            }
            std::sort(rows.begin(), rows.end());
            all[table] = rows;
        }
        return all;
    }

    // Each table as it was before the run when `kept` names it, else as the
    // accounting system's rows made it.
    void expectTables(const std::vector<QString> &kept)
    {
        for (const auto &[table, rows] : tables()) {
            const bool keep = std::find(kept.begin(), kept.end(), table) != kept.end();
            OdbcRows expected = keep ? before.at(table) : imported.at(table);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(rows, expected)
                << table.toStdString() << (keep ? " kept" : " imported");
        }
    }

private:
    TillDatabase till;
    std::map<QString, OdbcRows> before;
};

// The program's end, caught as ProgramEnded while one lives.
class CaughtEnd
{
public:
    CaughtEnd() : m_previous(setEndProgramHandler(throwProgramEnded)) {}
    ~CaughtEnd() { setEndProgramHandler(m_previous); }
    CaughtEnd(const CaughtEnd &) = delete;
    CaughtEnd &operator=(const CaughtEnd &) = delete;

private:
    EndProgramHandler m_previous;
};

// The run as -PRODIMP makes it: silent, the progress window its only window.
void runSilent(ScriptedPrompt &script)
{
    ScopedPrompt scoped{script};
    CaughtEnd caught;
    EXPECT_TRUE(ImportProductsVBus(true));
}

ScriptedPrompt::Expectation &expectError(ScriptedPrompt &script, int number)
{
    return script.expectMessage(QString::number(number) + T(" "), MsgResult::No)
        .withTitle(T("Feilmelding"))
        .withDefaultButton(MsgResult::No);
}

TEST(ImportOverOdbc, ReplacesEveryTableByTheAccountingSystemsRows)
{
    OdbcTill till;
    ScriptedPrompt script;
    script.expectForm(T("frmProgress"));
    runSilent(script);
    till.expectTables({});
}

// The price matrix and the tax codes need a price query of more than five
// characters once its leading blanks are gone. "SELECT" is one the server
// refuses: the price section is tried, gives up, and the tax codes follow.
TEST(ImportOverOdbc, APriceQueryOfFiveCharactersSkipsPricesAndTaxCodes)
{
    struct Case { const char *query; bool tried; };
    const Case cases[] = {
        {"   SELEC", false},
        {"SELE ", false},
        {"   SELECT", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        OdbcTill till;
        till.setOption("PriceImportQuery", T(c.query));
        ScriptedPrompt script;
        script.expectForm(T("frmProgress"));
        if (c.tried)
            expectError(script, SourceErr::QueryFailed);
        runSilent(script);
        if (c.tried)
            till.expectTables({T("PriceMatrix")});
        else
            till.expectTables({T("PriceMatrix"), T("Tax")});
    }
}

// A source that cannot be opened or read is put to the operator; after No
// its table stays whole and the next section runs. No question shows the
// connection's password.
TEST(ImportOverOdbc, AFailedSourceKeepsItsTableAndTheNextSectionRuns)
{
    const QString secret = T("Skjult;Pass{99}");
    AccountingServer &server = AccountingServer::instance();
    struct Case
    {
        const char *name;
        const char *column;
        QString value;
        int number;
        std::vector<QString> kept; // one error each, in the run's order
    };
    const std::vector<Case> cases = {
        {"wrong password", "ConnectStringOLEDB", server.connectString(0, secret), SourceErr::ConnectionFailed,
         {T("Products"), T("SubProducts"), T("ScanCode"), T("PriceMatrix"), T("Tax")}},
        {"product query refused", "ProductImportQuery", T("SELECT * FROM Produkter"), SourceErr::QueryFailed,
         {T("Products")}},
        {"scan-code query refused", "ScanCodeImportQuery", T("SELECT SCd, ProdNo FROM ScanCd WHERE"),
         SourceErr::QueryFailed, {T("ScanCode")}},
        // The fourth rule divides by zero.
        {"price rows failing", "PriceImportQuery", T("SELECT ProdNo, 8 / (LnNo - 4) AS R1 FROM PrDcMat ORDER BY LnNo"),
         SourceErr::QueryFailed, {T("PriceMatrix")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OdbcTill till;
        till.setOption(c.column, c.value);
        ScriptedPrompt script;
        script.expectForm(T("frmProgress"));
        for (std::size_t i = 0; i < c.kept.size(); ++i)
            expectError(script, c.number);
        runSilent(script);
        till.expectTables(c.kept);
        for (const ScriptedPrompt::Question &q : script.asked()) {
            for (const QString &shown : {q.text, q.title}) {
                EXPECT_FALSE(shown.contains(T("Skjult"))) << shown.toStdString();
                EXPECT_FALSE(shown.contains(server.password())) << shown.toStdString();
            }
        }
    }
}

// The accounting system without tax rates: the run says so unless silent,
// keeps the till's tax codes and ends as it would.
TEST(ImportOverOdbc, AnEmptyTaxSourceKeepsTheTaxCodes)
{
    EmptiedTable rates(T("Vat"));
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "asked");
        OdbcTill till;
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        CaughtEnd caught;
        if (!silent)
            script.expectMessage(T("Skal import av produkter og priser startes?"), MsgResult::Yes);
        script.expectForm(T("frmProgress"));
        if (!silent) {
            script.expectMessage(T("Finner ingen avgiftskoder i Visma."), MsgResult::Yes)
                .withTitle(T("Kasse 1"))
                .withButtons(MsgButtons::YesNo)
                .withIcon(MsgIcon::Question);
            script.expectMessage(T("Import er nå ferdig."), MsgResult::OK);
        }
        std::optional<int> ended;
        try {
            EXPECT_TRUE(ImportProductsVBus(silent));
        } catch (const ProgramEnded &e) {
            ended = e.exitCode;
        }
        EXPECT_EQ(ended, silent ? std::nullopt : std::optional<int>(0));
        till.expectTables({T("Tax")});
        script.verify();
    }
}

} // namespace
} // namespace br
