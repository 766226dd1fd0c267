#include "ui/FormView.h"
#include "TestForm.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace br {
namespace {

using test::TestForm;

// The test window, its design area taller than the window shows, with a
// grid of the case's height in it holding 60 rows.
class FlexGridView : public ::testing::Test
{
protected:
    void show(int gridHeightTwips)
    {
        view = std::make_unique<FormView>(f);
        view->placeControls(6000, 9000,
                            {{"tbCode", 120, 120, 2000, 300}, {"Grid", 120, 1000, 5000, gridHeightTwips}});
        f.setVisible(true);
        view->show();
        view->resize(420, 340);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        for (int i = 1; i <= 60; ++i)
            f.Grid.addItem(QStringLiteral("%1\tVare").arg(i));
        QCoreApplication::processEvents();
    }

    QTableView &table() { return *qobject_cast<QTableView *>(view->widgetFor(f.Grid)); }

    // The part of the window's area in sight, and the grid's viewport, in
    // the window.
    QRect areaShown()
    {
        return {view->scrollArea()->viewport()->mapTo(view.get(), QPoint(0, 0)), view->scrollArea()->viewport()->size()};
    }
    QRect gridShown() { return {table().viewport()->mapTo(view.get(), QPoint(0, 0)), table().viewport()->size()}; }

    // The row's rectangle lies in the grid's viewport and in the part of the
    // window's area in sight.
    bool seenWhole(int row)
    {
        QCoreApplication::processEvents();
        QTableView &t = table();
        const QRect cell = t.visualRect(t.model()->index(row, 0));
        const QRect inWindow(t.viewport()->mapTo(view.get(), cell.topLeft()), cell.size());
        return !cell.isEmpty() && areaShown().contains(inWindow) && gridShown().contains(inWindow);
    }

    TestForm f;
    std::unique_ptr<FormView> view;
};

// The row the code shows is drawn whole, whether the grid lies wholly in the
// window or the window cuts its foot off; rows added just before count.
TEST_F(FlexGridView, AShownRowIsSeenWholeWhateverTheWindowShowsOfTheGrid)
{
    struct Case
    {
        int gridHeightTwips;
        bool cut;
    };
    for (const Case c : {Case{3000, false}, Case{7500, true}}) {
        SCOPED_TRACE(c.gridHeightTwips);
        show(c.gridHeightTwips);
        ASSERT_EQ(gridShown().bottom() > areaShown().bottom(), c.cut) << "the window cuts the grid";
        f.Grid.showRow(59);
        EXPECT_TRUE(seenWhole(59));
        f.Grid.addItem(QStringLiteral("61\tVare"));
        f.Grid.showRow(60);
        EXPECT_TRUE(seenWhole(60));
        f.Grid.showRow(2);
        EXPECT_TRUE(seenWhole(2));
        view.reset();
        f.Grid.setRows(0);
    }
}

// Between the code's requests the operator's scrolling stands: the line he
// chose stays in sight when the grid changes otherwise. While the grid has
// the keys the chosen line shows in the grid's colours reversed, so it
// shows even where a selected line takes the grid's own colours.
TEST_F(FlexGridView, TheOperatorsChosenLineStaysInSightAndShows)
{
    show(3000);
    FlexGrid::Colors colors;
    colors.backColorSel = rgbColor(255, 255, 255);
    colors.foreColorSel = rgbColor(0, 0, 0);
    f.Grid.setBackColor(rgbColor(255, 255, 255));
    f.Grid.setForeColor(rgbColor(0, 0, 0));
    f.Grid.setColors(colors);
    f.Grid.showRow(59);
    ASSERT_TRUE(seenWhole(59));

    f.Grid.SetFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(table().palette().color(QPalette::Highlight), QColor(Qt::black));
    EXPECT_EQ(table().palette().color(QPalette::HighlightedText), QColor(Qt::white));
    table().setCurrentIndex(table().model()->index(5, 0));
    EXPECT_EQ(f.Grid.row(), 5);
    EXPECT_TRUE(seenWhole(5));
    f.Grid.setColors(colors);
    EXPECT_TRUE(seenWhole(5)) << "a change of the grid scrolls nothing";

    f.tbCode.SetFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(table().palette().color(QPalette::Highlight), QColor(Qt::white));
}

} // namespace
} // namespace br
