#include "db/SqlDialect.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// Each form of the engine's #date# literal, and text between # signs that
// is none: only the form its separators name is tried, so the many stray
// # signs of a long text cost no more than reading it.
TEST(SqlDateLiteral, TakesTheEnginesFormsAndLeavesAnythingElse)
{
    struct Case { const char *engine; const char *sqlite; };
    const Case cases[] = {
        {"x > #2/3/2024#", "x > '2024-02-03 00:00:00'"},
        {"x > # 12/31/2024 23:59:58 #", "x > '2024-12-31 23:59:58'"},
        {"x > #12/31/2024 9:05#", "x > '2024-12-31 09:05:00'"},
        {"x > #12/31/2024 11:59 PM#", "x > '2024-12-31 23:59:00'"},
        {"x > #1/2/2024 1:02:03 am#", "x > '2024-01-02 01:02:03'"},
        {"x > #2024-02-03#", "x > '2024-02-03 00:00:00'"},
        {"x > #2024-02-03 10:30#", "x > '2024-02-03 10:30:00'"},
        {"x > #2/30/2024#", "x > #2/30/2024#"},
        {"x > #1# AND y = #1/2#", "x > #1# AND y = #1/2#"},
        {"x > #2024-02-03 PM#", "x > #2024-02-03 PM#"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(translateSql(T("SELECT * FROM t WHERE ") + T(c.engine)), T("SELECT * FROM t WHERE ") + T(c.sqlite)) << c.engine;

    QString stray = T("SELECT * FROM t WHERE x IN (0");
    for (int i = 0; i < 20000; ++i)
        stray += T(", #1#");
    stray += T(")");
    EXPECT_EQ(translateSql(stray), stray);
}

} // namespace
} // namespace br
