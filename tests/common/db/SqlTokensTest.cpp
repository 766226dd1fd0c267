/*
 * Runs splitSqlStatements and findBaseTable over tables of SQL texts and compares the results with
 * those written beside them. Both have to tell real SQL words and signs from the same characters
 * inside quotes, brackets and comments. No database is opened: the texts are only read, so the
 * tables they name need not exist.
 */
#include "db/QueryCursor.h"
#include "db/SqlTokens.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace br;

namespace {

using test::T;

TEST(SqlTokens, StatementsSplitAtSemicolonsOutsideQuotesCommentsAndTriggerBodies)
{
    struct Case { const char *sql; QStringList statements; };
    // A piece loses its closing semicolon but keeps its leading blanks and comments, and one with
    // nothing but blanks and comments is dropped. An unclosed quote runs to the end of the text.
    // In a trigger, the END of a CASE must not be taken for the end of the body.
    const Case cases[] = {
        {"SELECT 1", {"SELECT 1"}},
        {" ; ;-- only a note; nothing else\n", {}},
        {"SELECT ';' AS \"a;b\", [c;d]; SELECT 2 /* ; */;", {"SELECT ';' AS \"a;b\", [c;d]", " SELECT 2 /* ; */"}},
        {"SELECT 'it''s; fine'; -- a note\nSELECT 3", {"SELECT 'it''s; fine'", " -- a note\nSELECT 3"}},
        {"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 1; DELETE FROM b; END; SELECT 4",
         {"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 1; DELETE FROM b; END", " SELECT 4"}},
        {"SELECT 'open; quote", {"SELECT 'open; quote"}},
        {"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = CASE WHEN y THEN 1 END; END; SELECT 5",
         {"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = CASE WHEN y THEN 1 END; END", " SELECT 5"}},
    };
    for (const Case &c : cases) {
        // The pieces are read as views, so the text they may point into needs a name that outlives
        // the loop.
        const QString sql = T(c.sql);
        QStringList got;
        for (QStringView s : splitSqlStatements(sql))
            got << s.toString();
        EXPECT_EQ(got, c.statements) << c.sql;
    }
}

// A dynaset writes to its base table when its query reads one table alone.
TEST(SqlTokens, BaseTableOfAQuery)
{
    // A null table means that the query must be refused; an empty alias means that the table has
    // none.
    struct Case { const char *sql; const char *table; const char *alias; };
    const Case cases[] = {
        {"SELECT * FROM Items", "Items", ""},
        {"SELECT i.ID FROM Items AS i WHERE i.ID > '1'", "Items", "i"},
        {"SELECT * FROM [Sales Lines] s ORDER BY 1", "Sales Lines", "s"},
        {"SELECT \"Name\" FROM \"Items\" WHERE Name <> 'a, b FROM c'", "Items", ""},
        {"SELECT * FROM Items -- where they join; it's one\nWHERE ID = ?", "Items", ""},
        {"SELECT /* count(*) */ ID FROM Items /* GROUP BY */", "Items", ""},
        {"SELECT max(Qty) FROM Items", nullptr, nullptr},
        {"SELECT DISTINCT Name FROM Items", nullptr, nullptr},
        {"SELECT * FROM Items, Tax", nullptr, nullptr},
        {"SELECT * FROM Items i JOIN Tax t ON i.ID = t.ID", nullptr, nullptr},
        {"SELECT * FROM (SELECT * FROM Items)", nullptr, nullptr},
        {"SELECT Name FROM Items GROUP BY Name", nullptr, nullptr},
        {"SELECT * FROM main.Items", nullptr, nullptr},
        {"UPDATE Items SET Name = 'x'", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        QString table, alias;
        int at = -1;
        const bool found = findBaseTable(T(c.sql), &table, &alias, &at);
        EXPECT_EQ(found, c.table != nullptr) << c.sql;
        // Keeps a null table name out of T() when a query is wrongly accepted; the check above has
        // then already failed.
        if (found && c.table) {
            EXPECT_EQ(table, T(c.table)) << c.sql;
            EXPECT_EQ(alias, T(c.alias)) << c.sql;
        }
    }
    // The rowid goes before the first item of the select list.
    const QString sql = T("SELECT /* x */ ID FROM Items");
    QString table, alias;
    int at = -1;
    ASSERT_TRUE(findBaseTable(sql, &table, &alias, &at));
    EXPECT_EQ(sql.mid(at), T("ID FROM Items"));
}

} // namespace
