/*
 * Drives the quote search window against a till database with a few quotes, and checks the rows
 * listed and the quote handed on. The sales are stored before a window loads, since both loading
 * and activation read the list from the database. A pick appears as a SaleInsert text in the
 * recorder, and take() empties it for the next step. Later tests watch the SQL on the connection
 * itself and the windows that FindOrderForm opens apart from the fixture's f.
 */
#include "sale/FindOrder.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"
#include "db/Database.h"
#include "db/DbConnection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace br {
namespace {

// Quotes 5 "Olsen AS", 8 "Karlsen Olav", 9 "o'Brien & Co", 11 "100% Sport",
// 13 "Hansen_Lie"; sale 12 "Solberg" is a completed sale, not a quote. The
// pick's SaleInsert is recorded, not run.
class FindOrderTest : public ::testing::Test
{
protected:
    // The rows go in before a test opens the window, and OrdersFromVisma is "0" because the list
    // stays empty when it is "1".
    FindOrderTest() : prompts(script)
    {
        for (const auto &[id, name] : std::vector<std::pair<int, const char *>>{
                 {5, "Olsen AS"}, {8, "Karlsen Olav"}, {9, "o'Brien & Co"}, {11, "100% Sport"}, {13, "Hansen_Lie"}})
            quote(id, QString::fromUtf8(name));
        till.insert("Sales", {{"ID", 12}, {"SalesType", 1}, {"CustomerName", "Solberg"}});
        gs().OrdersFromVisma = QStringLiteral("0");
    }

    void quote(int id, const QString &name) { till.insert("Sales", {{"ID", id}, {"SalesType", 3}, {"CustomerName", name}}); }

    // The window as Alt+H opens it: loaded, shown and active.
    void open()
    {
        f.Load();
        f.setVisible(true);
        f.activate();
    }

    // Gives the quote numbers from top to bottom, so a comparison checks the order as well as the
    // content.
    QStringList listed() const
    {
        QStringList out;
        for (int r = 0; r < f.SSDBGrid.rows(); ++r)
            out << f.SSDBGrid.textMatrix(r, 0);
        return out;
    }

    // Focus goes to the text box first because Enter searches from there, while Enter in the list
    // does not.
    void search(const QString &text)
    {
        f.tbSearchText.SetFocus();
        f.tbSearchText.setText(text);
        f.typeKey(vbKeyReturn, 0, QChar(u'\r'));
    }

    // Members are built in this order and destroyed in reverse: the window f goes first, while the
    // database, prompts and recorder still exist.
    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
    FrmFindOrder f;
};

TEST_F(FindOrderTest, TheQuotesAreListedHighestFirstWhenTheTillKeepsItsOwnOrders)
{
    open();
    EXPECT_EQ(f.caption(), "Søk etter ufakturerte ordre");
    EXPECT_EQ(listed(), (QStringList{"13", "11", "9", "8", "5"}));
    EXPECT_EQ(f.SSDBGrid.textMatrix(2, 1), "o'Brien & Co");
    EXPECT_EQ(f.currentBong(), 13);
    EXPECT_EQ(f.activeControlName(), "tbSearchText");

    // Each setting alone empties the list: first OrdersFromVisma, then UseSAP with OrdersFromVisma
    // back at "0". Searching for "ol", which matches quotes 8 and 5, must not fill it.
    for (const auto &[ordersFromVisma, useSAP] : std::vector<std::pair<const char *, bool>>{{"1", false}, {"0", true}}) {
        FrmFindOrder other;
        gs().OrdersFromVisma = QString::fromLatin1(ordersFromVisma);
        gs().UseSAP = useSAP;
        other.Load();
        EXPECT_EQ(other.SSDBGrid.rows(), 0);
        other.tbSearchText.setText(QStringLiteral("ol"));
        other.SearchOrders();
        EXPECT_EQ(other.SSDBGrid.rows(), 0);
    }
}

TEST_F(FindOrderTest, EnterSearchesTheCustomerNamesWithTheTextAsAValue)
{
    open();
    struct Case
    {
        const char *text;
        QStringList found;
    } cases[] = {
        {" ol ", {"8", "5"}},        // any case, anywhere in the name
        {"O'BRIEN", {"9"}},          // an apostrophe is part of the text
        {"0%", {"11"}},              // % and _ are plain characters
        {"n_l", {"13"}},
        {"n*l", {"13", "8"}},        // * stays the engine's wild card
        {"13", {}},                  // the receipt number is not searched
        {"", {"13", "11", "9", "8", "5"}},
    };
    // Sale 12, "Solberg", also contains "ol", so its absence shows that a search keeps to quotes.
    // The window is shared, so each search must replace the previous result, not narrow it.
    for (const Case &c : cases) {
        search(QString::fromUtf8(c.text));
        EXPECT_EQ(listed(), c.found) << c.text;
    }
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(FindOrderTest, CtrlEnterOkAndADoubleClickInsertTheCurrentQuoteAndClose)
{
    open();
    f.tbSearchText.setText(QStringLiteral("ol"));
    // The text is typed but not searched, so the list still holds 13, 11, 9, 8, 5 and row 3 is
    // quote 8.
    f.SSDBGrid.setRow(3);
    f.typeKey(vbKeyReturn, vbCtrlMask);
    EXPECT_EQ(recorder.take(), QStringList{"SaleInsert(8)"}) << "picked without searching first";
    EXPECT_TRUE(f.isUnloaded());

    open();
    f.SSDBGrid.setRow(1);
    f.cmdOK.click();
    EXPECT_EQ(recorder.take(), QStringList{"SaleInsert(11)"});
    EXPECT_TRUE(f.isUnloaded());

    open();
    f.SSDBGrid.dblClick(0);
    EXPECT_EQ(recorder.take(), QStringList{"SaleInsert(13)"}) << "the quote can be picked again";

    open();
    search(QStringLiteral("ingen slik kunde"));
    f.cmdOK.click();
    EXPECT_TRUE(recorder.take().isEmpty()) << "an empty list only closes";
    EXPECT_TRUE(f.isUnloaded());
}

TEST_F(FindOrderTest, EscAndCancelCloseAndKeysInTheListGoToTheSearchBox)
{
    open();
    f.SSDBGrid.SetFocus();
    f.typeKey('H', 0, QChar(u'h'));
    f.typeKey('2', 0, QChar(u'2'));
    EXPECT_EQ(f.tbSearchText.text(), "H2") << "once each, as capitals";
    EXPECT_EQ(f.activeControlName(), "tbSearchText");
    EXPECT_EQ(f.tbSearchText.selStart(), 2) << "the caret at the end";
    EXPECT_EQ(listed().size(), 5) << "no search before Enter";

    // The box still holds "H2", which matches no customer, so five rows left after Enter prove
    // that no search ran.
    f.SSDBGrid.SetFocus();
    f.typeKey(vbKeyReturn, 0, QChar(u'\r'));
    EXPECT_EQ(listed().size(), 5) << "Enter in the list searches nothing";

    f.typeKey(vbKeyEscape, vbShiftMask);
    EXPECT_TRUE(f.isUnloaded());
    open();
    f.cmdCancel.click();
    EXPECT_TRUE(f.isUnloaded());
    EXPECT_TRUE(recorder.calls.isEmpty());
}

TEST_F(FindOrderTest, ActivationReadsTheListAgainAndKeepsTheCurrentQuote)
{
    open();
    search(QStringLiteral("sen"));
    // "sen" lists 13, 8, 5, so row 2 is quote 5. Quote 20 then enters at the top and pushes 5 down
    // to row 3; the current row has to follow the number, not the position.
    f.SSDBGrid.setRow(2);
    ASSERT_EQ(f.currentBong(), 5);
    quote(20, QStringLiteral("Pedersen"));
    f.activate();
    EXPECT_EQ(listed(), (QStringList{"20", "13", "8", "5"}));
    EXPECT_EQ(f.currentBong(), 5);
    EXPECT_EQ(f.tbSearchText.selLength(), 3) << "typing replaces the last search";
}

// On a year of sales the list is the wait: opening the window reads the
// quotes once, and neither it nor a search looks every sale up along the
// number's index to spare sorting the few quotes.
TEST_F(FindOrderTest, OpeningReadsTheQuotesOnceInOnePassOverTheSales)
{
    QStringList run;
    sqlite3 *handle = till.db().connection()->handle();
    // SQLite passes the statement's text with its placeholders, not the bound values. The lambda
    // captures nothing so that it converts to the C callback, and run reaches it through the
    // context pointer.
    const auto trace = [](unsigned, void *context, void *, void *sql) {
        const QString text = QString::fromUtf8(static_cast<const char *>(sql));
        if (text.contains(QLatin1String("FROM Sales")))
            static_cast<QStringList *>(context)->append(text);
        return 0;
    };
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, trace, &run);
    open();
    const QStringList opening = run;
    search(QStringLiteral("ol"));
    // Tracing must stop before the plans are read: their text also contains "FROM Sales" and would
    // be appended to run while the loop below walks it.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    EXPECT_EQ(opening.size(), 1) << opening.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(run.size(), 2);
    EXPECT_EQ(listed(), (QStringList{"8", "5"}));
    for (const QString &sql : run) {
        // The captured text has placeholders, so the values are bound again: 3 for the quotes'
        // SalesType, and the pattern in capitals where there is a LIKE.
        std::vector<Value> params{Value(3)};
        if (sql.contains(QLatin1String("LIKE")))
            params.push_back(Value(QStringLiteral("%OL%")));
        auto plan = till.db().OpenRecordset(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params, dbOpenSnapshot);
        QStringList steps;
        for (; !plan->Eof(); plan->MoveNext())
            steps << plan->value(QStringLiteral("detail")).toText();
        EXPECT_FALSE(steps.join(QLatin1Char(' ')).contains(QLatin1String("PrimaryKey")))
            << sql.toStdString() << ": " << steps.join(QStringLiteral("; ")).toStdString();
    }
}

TEST_F(FindOrderTest, AltHOpensOneWindowNotModalAndAFreshOneAfterItClosed)
{
    FrmFindOrder *first = nullptr;
    script.expectForm<FrmFindOrder>("frmFindOrder", [&first](FrmFindOrder &w) {
        first = &w;
        w.tbSearchText.setText(QStringLiteral("ol"));
        w.SearchOrders();
    }).modal(false);
    FindOrderForm();
    script.expectForm<FrmFindOrder>("frmFindOrder", [&first](FrmFindOrder &w) {
        EXPECT_EQ(&w, first) << "the loaded window is shown again";
        EXPECT_EQ(w.tbSearchText.text(), "ol");
        w.unload();
    }).modal(false);
    FindOrderForm();
    script.expectForm<FrmFindOrder>("frmFindOrder", [](FrmFindOrder &w) {
        EXPECT_EQ(w.tbSearchText.text(), "");
        EXPECT_EQ(w.SSDBGrid.rows(), 5);
        w.unload();
    }).modal(false);
    FindOrderForm();
    script.verify();
    std::vector<Form *> loaded = Form::loadedForms(QStringLiteral("frmFindOrder"));
    // The fixture's f is the same kind of form, so it is left out; anything remaining would be a
    // window that stayed loaded after its unload.
    std::erase(loaded, &f);
    EXPECT_TRUE(loaded.empty());
}

} // namespace
} // namespace br
