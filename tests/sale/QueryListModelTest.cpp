/*
 * Compares a list model that reads its rows in pages with plain reads of the same table. The
 * fixture fills a till database through one connection and gives the model a second, read-only one
 * on the same file. A test calls setQuery, with an order made by sortTerms, which loads the first
 * page; rows then come through fetchMore, findPrefix, index or record. The expected order comes
 * from a single SELECT that ends its ORDER BY in rowid, so that ties have one fixed order.
 */
#include "sale/QueryListModel.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;
using Format = QueryListModel::Format;

// Holds 18 products, few enough to page through in full, with a second connection for the model so
// that tests can change the table behind its back.
class QueryListModelTest : public ::testing::Test
{
protected:
    QueryListModelTest()
    {
        // Ties in case-blind text, Nulls and Norwegian letters, in no order.
        const char *descriptions[] = {"brød", "Brød", nullptr, "ål", "Øl", "eple", "BRØD", nullptr, "Ærfugl", "eple",
                                      "Agurk", "øl", "banan", nullptr, "Banan", "åre", "Eple", "dill"};
        int i = 0;
        for (const char *d : descriptions) {
            ++i;
            // The IDs are i * 7 modulo 19: 007, 014, 002 and so on. As 19 is prime, the 18 values
            // all differ and none is 000, yet they do not follow the order of insertion. Every
            // fourth price is Null, and the rest repeat 0, 1 and 2 to make ties.
            till.insert("Products", {{"ID", QStringLiteral("%1").arg((i * 7) % 19, 3, 10, QLatin1Char('0'))},
                                     {"Description", d ? Value(T(d)) : Value::null()},
                                     {"Price", i % 4 == 0 ? Value::null() : Value(double(i % 3))}});
        }
        view = std::make_shared<Database>();
        view->open(till.path, Database::OpenMode::ReadOnly);
        model.setDatabase(view);
    }

    // Every row's ID, reading page after page as a scrolling view does.
    QStringList scrolledIds()
    {
        // The limit of 100 ends a loop that would otherwise run for ever if pages came back
        // repeatedly. It suits the fixture's 18 rows; a test with more than 100 rows cannot use
        // this method.
        while (model.canFetchMore()) {
            model.fetchMore();
            if (model.rowCount() > 100) {
                ADD_FAILURE() << "the pages repeat rows";
                break;
            }
        }
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.index(r, 0).data().toString();
        return ids;
    }

    // Both arguments go into the SQL as they stand, so where must bring its own WHERE, and orderBy
    // should end in rowid or ties have no defined order.
    QStringList wholeReadIds(const QString &where, const QString &orderBy)
    {
        auto rs = till.db().OpenRecordset(QStringLiteral("SELECT ID FROM Products %1 ORDER BY %2").arg(where, orderBy),
                                          std::vector<Value>{}, dbOpenSnapshot);
        QStringList ids;
        for (; !rs->Eof(); rs->MoveNext())
            ids << rs->value(0).toText();
        return ids;
    }

    // Declared before view and model and so destroyed after them: the database outlives its
    // readers.
    test::TillDatabase till;
    std::shared_ptr<Database> view;
    // ID has to stay column 0, since scrolledIds and the findPrefix calls read it there; the
    // format test counts on the price in column 2.
    QueryListModel model{QStringLiteral("Products"),
                         {{"Nummer", "ID"}, {"Beskrivelse", "Description"}, {"Pris", "Price", Format::Fixed}}};
};

// Paged reading gives the same rows in the same order as one read of the
// whole result, across ties, Nulls and either direction.
TEST_F(QueryListModelTest, PageAfterPageGivesTheWholeResultInItsOrder)
{
    // The clause goes through sortTerms; orderBy states the same order in SQL, with rowid as the
    // tie-break the model is expected to use.
    struct Case
    {
        const char *clause;
        const char *orderBy;
    };
    const Case cases[] = {
        {"", "rowid"},
        {"Description", "Description, rowid"},
        {"Description DESC", "Description DESC, rowid"},
        {"Price, Description DESC", "Price, Description DESC, rowid"},
        {"price desc, description", "Price DESC, Description, rowid"},
    };
    // Size 1 puts a page border between every two rows, so also inside ties and runs of Nulls; 3
    // cuts some of them; 64 takes all 18 rows in one page.
    for (int pageSize : {1, 3, 64}) {
        model.setPageSize(pageSize);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.clause) + " / page " + std::to_string(pageSize));
            model.setQuery(QString(), {}, model.sortTerms(QString::fromUtf8(c.clause)));
            // IDs are unique, so equal ID lists mean the same rows in the same order, none lost or
            // repeated.
            EXPECT_EQ(scrolledIds(), wholeReadIds(QString(), QString::fromLatin1(c.orderBy)));
            model.setQuery(QStringLiteral("Description LIKE ?"), {Value("*r*")},
                           model.sortTerms(QString::fromUtf8(c.clause)));
            EXPECT_EQ(scrolledIds(), wholeReadIds(QStringLiteral("WHERE Description LIKE '*r*'"),
                                                  QString::fromLatin1(c.orderBy)));
        }
    }
}

TEST_F(QueryListModelTest, TheListHoldsOnlyThePagesScrolledTo)
{
    model.setPageSize(5);
    model.setQuery(QString(), {}, {});
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_TRUE(model.canFetchMore());
    model.fetchMore();
    EXPECT_EQ(model.rowCount(), 10);
    // A new query replaces the ten rows loaded. Its one row does not fill a page of five, so
    // nothing is left to fetch.
    model.setQuery(QStringLiteral("ID = ?"), {Value("007")}, {});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.canFetchMore());
}

// A search that lands far down the list counts its way there instead of
// reading the rows before it: the row has its place in the whole result,
// every row around it and far from it reads as one read of the whole result
// gives it (back across ties and Nulls, on, and by place), and the rows kept
// stay within a window.
TEST_F(QueryListModelTest, AFarSearchHoldsOnlyAWindowAroundWhatIsRead)
{
    till.db().BeginTrans();
    // Texts repeat every 40 rows, and every ninth is Null, 78 in all, so ties and Nulls run on
    // over many pages of four.
    for (int i = 0; i < 700; ++i)
        till.insert("Products", {{"ID", QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'))},
                                 {"Description", i % 9 == 0 ? Value::null() : Value(QStringLiteral("vare %1").arg(i % 40))},
                                 {"Price", i % 5 == 0 ? Value::null() : Value(double(i % 6))}});
    till.db().CommitTrans();
    struct Case
    {
        const char *clause;
        const char *orderBy;
        const char *where;
    };
    const Case cases[] = {
        {"", "rowid", ""},
        {"Description", "Description, rowid", ""},
        {"Description DESC", "Description DESC, rowid", ""},
        {"Price, Description DESC", "Price, Description DESC, rowid", "Description LIKE '*e*'"},
    };
    model.setPageSize(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clause);
        const QString where = QString::fromLatin1(c.where);
        if (where.isEmpty())
            model.setQuery(QString(), {}, model.sortTerms(QString::fromLatin1(c.clause)));
        else
            model.setQuery(QStringLiteral("Description LIKE ?"), {Value("*e*")},
                           model.sortTerms(QString::fromLatin1(c.clause)));
        const QStringList whole =
            wholeReadIds(where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where, QString::fromLatin1(c.orderBy));
        // The table now has 718 rows; the filter on e keeps 626, namely 622 of the new ones and
        // four of the fixture's.
        ASSERT_GT(whole.size(), 600);
        // Row 568 of 718, or 476 of 626: far beyond the first page, with room for another hit 100
        // rows further on.
        const int far = int(whole.size()) - 150;
        // The last argument is the row to search from, -1 for the whole list. The result is the
        // row's place in the full order, or -1 for no hit.
        EXPECT_EQ(model.findPrefix(0, whole[far], -1), far);
        EXPECT_EQ(model.rowCount(), whole.size()) << "the rows counted";
        EXPECT_FALSE(model.canFetchMore());
        EXPECT_EQ(model.findPrefix(0, whole[far + 100], far), far + 100) << "a row within reach of the window";
        QStringList read;
        // Reads upwards from the last hit to the top, then jumps back down and reads to the end.
        // Prepending and appending put both parts in list order, so one comparison covers every
        // row.
        for (int r = far + 100; r >= 0; --r)
            read.prepend(model.index(r, 0).data().toString());
        for (int r = far + 101; r < whole.size(); ++r)
            read << model.index(r, 0).data().toString();
        EXPECT_EQ(read, whole);
        EXPECT_EQ(model.index(5, 0).data().toString(), whole[5]) << "by place, far from the window";
        // The whole result is over 600 rows, so the model must have let go of rows during the
        // walk.
        EXPECT_LE(model.rowsInMemory(), 256);
        EXPECT_EQ(model.findPrefix(0, whole[2], 0), 2) << "a search near the top, the window elsewhere";
        // The added IDs end at P0699, so none starts with P9.
        EXPECT_EQ(model.findPrefix(0, QStringLiteral("P9"), far), -1);
        EXPECT_EQ(model.record(far)->value("ID").toText(), whole[far]);
    }
}

// Only names of the table's columns reach the query; anything else is left out.
TEST_F(QueryListModelTest, SortClausesKeepOnlyTheTablesColumns)
{
    struct Case
    {
        const char *clause;
        const char *terms;
    };
    // A term counts as a whole or not at all: "Price; DROP TABLE Products" is not cut down to
    // Price. A bad term does not take the good ones with it, as "Foo, ID" shows. Names come out in
    // the table's own spelling, here with a minus for descending.
    const Case cases[] = {
        {"", ""},
        {"description", "Description"},
        {" Price DESC , ID ", "Price-,ID"},
        {"Products.Description desc", "Description-"},
        {"[Description]", "Description"},
        {"Customers.Name", ""},
        {"Foo, ID", "ID"},
        {"Price; DROP TABLE Products", ""},
        {"Description COLLATE BINARY", ""},
        {"(SELECT 1)", ""},
    };
    for (const Case &c : cases) {
        QStringList got;
        for (const auto &t : model.sortTerms(QString::fromUtf8(c.clause)))
            got << t.field + (t.descending ? "-" : "");
        EXPECT_EQ(got.join(','), QString::fromUtf8(c.terms)) << c.clause;
    }
}

TEST_F(QueryListModelTest, AFailingSearchLeavesTheListAsItWas)
{
    model.setQuery(QStringLiteral("ID = ?"), {Value("007")}, {});
    // The unknown column makes setQuery fail; the row and the count of the query before must still
    // be there.
    EXPECT_NE(test::errorOf([&] { model.setQuery(QStringLiteral("NoSuchField = ?"), {Value(1)}, {}); }), 0);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), "007");
}

// The row a pick takes is read afresh: a change shows, a deleted row is none.
TEST_F(QueryListModelTest, TheRecordOfARowIsReadAfresh)
{
    model.setQuery(QStringLiteral("ID = ? OR ID = ?"), {Value("007"), Value("014")}, model.sortTerms("ID"));
    ASSERT_EQ(model.rowCount(), 2);
    // Both changes go through the till's own connection after the model has loaded its two rows.
    till.db().Execute(QStringLiteral("UPDATE Products SET Description = 'Ny' WHERE ID = '007'"));
    till.db().Execute(QStringLiteral("DELETE FROM Products WHERE ID = '014'"));
    auto first = model.record(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value("Description").toText(), "Ny");
    // Row 1 is the deleted product and row 2 lies past the end. Both give an empty result, which a
    // caller must test for before use.
    EXPECT_FALSE(model.record(1));
    EXPECT_FALSE(model.record(2));
}

TEST_F(QueryListModelTest, ColumnsShowTheirFormats)
{
    const QChar nbsp(0x00A0);
    EXPECT_EQ(QueryListModel::formatValue(Value(3.6), Format::Text), "3,6");
    EXPECT_EQ(QueryListModel::formatValue(Value(3.6), Format::Fixed), "3,60");
    EXPECT_EQ(QueryListModel::formatValue(Value(qint64(1)), Format::Standard), "1,00");
    // Standard groups thousands with a no-break space, so an ordinary blank in the expected text
    // would not match.
    EXPECT_EQ(QueryListModel::formatValue(Value(-1234567.5), Format::Standard),
              QString("-1") + nbsp + "234" + nbsp + "567,50");
    EXPECT_EQ(QueryListModel::formatValue(Value(123.0), Format::Standard), "123,00");
    EXPECT_EQ(QueryListModel::formatValue(Value(2.5), Format::GeneralNumber), "2,5");
    EXPECT_EQ(QueryListModel::formatValue(Value::null(), Format::Fixed), "");
    // Text that is no number passes through a number format unchanged.
    EXPECT_EQ(QueryListModel::formatValue(Value("abc"), Format::Fixed), "abc");

    // An unbound column shows nothing.
    model.setQuery(QStringLiteral("ID = ?"), {Value("007")}, {});
    ASSERT_EQ(model.rowCount(), 1);
    // Product 007 has a price of 1, so the empty cell below comes from unbinding the column and
    // not from a Null.
    EXPECT_FALSE(model.index(0, 2).data().toString().isEmpty());
    model.setColumnField(2, QString());
    EXPECT_TRUE(model.index(0, 2).data().toString().isEmpty());
}

} // namespace
} // namespace br
