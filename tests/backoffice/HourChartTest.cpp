/*
 * Tests the sales-by-hour chart from the sizing arithmetic, through the hourChart query, to the
 * window that shows its result. The query tests store sales with the fixture's sale(), ask
 * hourChart for one date and compare the rows that hold values. The window test reads the data
 * held by the chart control instead, which reveals when a redraw takes place. Sale times are
 * integers in hhmm form, so 1305 belongs to the 13:00 row.
 */
#include "backoffice/FrmTimeChart.h"

#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "core/GlobalState.h"

#include <gtest/gtest.h>

namespace br {
namespace {

TEST(TimeChartLayoutTest, TheChartFillsTheWindowLessItsMargins)
{
    const TwipRect chart{0, 0, 9500, 5500};
    struct Case
    {
        FrameGeometry frame;
        TwipRect expected;
    };
    // The margins come to 100 across and 500 down, so 12000 by 8000 leaves 11900 by 7500. A frame
    // smaller than the margins gives 0, not a negative size. With the frame's last flag set, the
    // rectangle passed in comes back unchanged.
    const Case cases[] = {
        {{0, 0, 12000, 8000}, {0, 0, 11900, 7500}},
        {{0, 0, 100, 500}, {0, 0, 0, 0}},
        {{0, 0, 60, 300}, {0, 0, 0, 0}},
        {{0, 0, 12000, 8000, true}, chart},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layOutTimeChart(c.frame, chart), c.expected) << c.frame.width << "x" << c.frame.height;
}

class HourChartTest : public ::testing::Test
{
protected:
    // A sale of `type` at `time` on `date` with lines of the given amounts
    // and transaction types.
    void sale(int id, int date, int time, int type, std::vector<std::pair<double, int>> lines, int status = 0)
    {
        till.insert("Sales", {{"ID", id}, {"SalesDate", date}, {"SalesTime", time}, {"SalesType", type},
                              {"SalesStatus", status}});
        for (const auto &[amount, transType] : lines)
            till.insert("SalesLines", {{"ID", ++line}, {"SalesID", id}, {"SalesDate", date}, {"Amount", amount},
                                       {"TransType", transType}});
    }

    // The rows with values, "label|first|second".
    static QStringList filled(const HourChartData &chart)
    {
        QStringList out;
        for (const HourRow &r : chart.rows)
            if (r.first || r.second)
                out << QStringLiteral("%1|%2|%3").arg(r.label).arg(*r.first).arg(*r.second);
        return out;
    }

    test::TillDatabase till;
    // Runs on across sale() calls, so the lines of different sales in one test never share an ID.
    int line = 0;
};

TEST_F(HourChartTest, SalesFallIntoTheRowOfTheirHour)
{
    sale(1, 20240203, 1305, 1, {{100, 1}, {50, 2}});
    sale(2, 20240203, 1355, 2, {{-30, 2}, {99, 3}});       // a credit sale; its tender line left out
    sale(3, 20240203, 930, 1, {{20, 1}, {0, 10}}, 1);      // settled by a day-end: counted
    sale(4, 20240203, 1005, 3, {{500, 1}});                // a quote
    sale(5, 20240203, 1010, 0, {{500, 1}});                // not completed
    sale(6, 20240204, 1305, 1, {{700, 1}});                // the next day

    // Hour 13 counts three lines: 100 and 50 from sale 1 and -30 from sale 2. Hour 9 counts one,
    // because the line of type 10 is left out.
    const HourChartData lines = hourChart(till.db(), HourChartKind::Lines, QDate(2024, 2, 3));
    EXPECT_EQ(lines.title, "Antall kunder pr. time for 03.02.2024");
    EXPECT_EQ(lines.valueAxis, "Antall");
    ASSERT_EQ(lines.rows.size(), 24u);
    EXPECT_EQ(lines.rows.front().label, " 1:00");
    EXPECT_EQ(lines.rows.back().label, " 24:00");
    EXPECT_EQ(filled(lines), (QStringList{" 9:00|1|1", " 13:00|3|3"}));

    // Hour 13 sums 100 + 50 - 30 = 120. The average divides by the three lines, not the two sales:
    // 120 / 3 = 40.
    const HourChartData amounts = hourChart(till.db(), HourChartKind::Amounts, QDate(2024, 2, 3));
    EXPECT_EQ(amounts.title, "Timesalg og gj.snitt pr. time for 03.02.2024");
    EXPECT_EQ(amounts.valueAxis, "Kroner");
    EXPECT_EQ(amounts.secondAxis, "Gjennomsnitt");
    // The average first, the sum second.
    EXPECT_EQ(filled(amounts), (QStringList{" 9:00|20|20", " 13:00|40|120"}));
}

TEST_F(HourChartTest, HourZeroGetsARowOfItsOwnBeforeTheOthers)
{
    // 45 means 0:45, which adds a row in front of the usual 24.
    sale(1, 20240203, 45, 1, {{10, 1}});
    sale(2, 20240203, 2359, 1, {{5, 1}});
    const HourChartData chart = hourChart(till.db(), HourChartKind::Lines, QDate(2024, 2, 3));
    ASSERT_EQ(chart.rows.size(), 25u);
    EXPECT_EQ(chart.rows[0].label, " 0:00");
    EXPECT_EQ(chart.rows[1].label, " 1:00");
    EXPECT_EQ(filled(chart), (QStringList{" 0:00|1|1", " 23:00|1|1"}));
}

TEST_F(HourChartTest, ADayOnOrBefore2001IsAskedForAs19000101)
{
    sale(1, 19000101, 1200, 1, {{10, 1}});
    sale(2, 20001231, 1200, 1, {{10, 1}});
    EXPECT_EQ(filled(hourChart(till.db(), HourChartKind::Lines, QDate(2000, 12, 31))), QStringList{" 12:00|1|1"});
    EXPECT_EQ(filled(hourChart(till.db(), HourChartKind::Lines, QDate(2001, 1, 2))), QStringList{});
}

// The window opens on today; a new day replaces every row; opening it again
// while it is open brings it forward as it stands.
TEST_F(HourChartTest, TheWindowDrawsTodayAndEachDayPicked)
{
    // The clock is fixed before the window opens, since the first chart is drawn for the current
    // day.
    TestClock testClock(QDateTime(QDate(2024, 2, 3), QTime(15, 0)));
    ScriptedPrompt script;
    ScopedPrompt prompts(script);
    sale(1, 20240203, 1305, 1, {{100, 1}});
    sale(2, 20240202, 905, 1, {{100, 1}});
    script.expectForm("frmTimeChart2");
    ShowTimeChart2();
    const auto shown = Form::loadedForms("frmTimeChart2");
    ASSERT_EQ(shown.size(), 1u);
    auto &window = dynamic_cast<FrmTimeChart &>(*shown.front());
    EXPECT_EQ(window.caption(), "BrastelPOS - Chart");
    EXPECT_EQ(filled(window.Chart.data()), QStringList{" 13:00|1|1"});

    window.DTPicker1.setValue(QDate(2024, 2, 2));
    EXPECT_EQ(filled(window.Chart.data()), QStringList{" 9:00|1|1"});
    EXPECT_EQ(window.Chart.data().title, "Antall kunder pr. time for 02.02.2024");

    // This sale falls on the day displayed, so a redraw would add a 10:00 row to the list checked
    // below.
    sale(3, 20240202, 1000, 1, {{1, 1}});
    script.expectForm("frmTimeChart2");
    ShowTimeChart2();
    EXPECT_EQ(filled(window.Chart.data()), QStringList{" 9:00|1|1"}) << "not drawn again";
    EXPECT_EQ(Form::loadedForms("frmTimeChart2").size(), 1u) << "the same window, brought forward";
    window.unload();
    script.verify();
}

} // namespace
} // namespace br
