#include "ui/FormView.h"
#include "Settle.h"
#include "TestForm.h"

#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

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

// A new row is as high as its texts make it, as a table sizes a row to its
// contents: rows of plain one-line texts, with cells left empty or not, rows
// that need a second line, another script or a font to fall back on, in
// turn, and after the grid's font grows.
TEST_F(FlexGridView, ARowIsAsHighAsItsTextsMakeIt)
{
    show(3000);
    f.Grid.setRows(0);
    f.Grid.setCols(3);
    const QStringList rows = {
        QStringLiteral("001\tFiskekaker 500 g\t64,90"),
        QStringLiteral("\t\t"),
        QStringLiteral("002\t\t"),
        QStringLiteral("003\tTo linjer\nher\t1,00"),
        QStringLiteral("004\tÆrfugl på øya\t2,00"),
        QStringLiteral("005\t\u2028\t"),
        QStringLiteral("006\tFisk \U0001F41F\t3,00"),
        QStringLiteral("007\t\u9B5A \u0F00\t4,00"),
        QStringLiteral("008\tΨάρι Рыба\t5,00"),
        QStringLiteral("009\tKafe\u0301 Smo\u0308r\t6,00"),
        QStringLiteral("010\t\t7,00"),
        QStringLiteral("011\tFiskekaker 500 g\t64,90"),
    };
    // What a plain table gives each row of the grid's model in the grid's font.
    const auto expectSizedAsATableSizesThem = [&](int from) {
        QTableView plain;
        plain.setModel(table().model());
        plain.setFont(table().font());
        plain.setWordWrap(false);
        plain.verticalHeader()->hide();
        for (int row = from; row < table().model()->rowCount(); ++row) {
            plain.resizeRowToContents(row);
            EXPECT_EQ(table().rowHeight(row), plain.rowHeight(row))
                << "row " << row << ": " << f.Grid.textMatrix(row, 1).toStdString();
        }
    };
    for (const QString &row : rows)
        f.Grid.addItem(row);
    QCoreApplication::processEvents();
    expectSizedAsATableSizesThem(0);
    EXPECT_GT(table().rowHeight(3), table().rowHeight(0)) << "two lines are higher than one";

    f.Grid.setFontSize(20);
    QCoreApplication::processEvents();
    const int from = table().model()->rowCount();
    for (const QString &row : rows)
        f.Grid.addItem(row);
    QCoreApplication::processEvents();
    expectSizedAsATableSizesThem(from);
    EXPECT_GT(table().rowHeight(from), table().rowHeight(0)) << "a larger font makes higher rows";
}

// What the grid's viewport paints, gathered over its paint events.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget &viewport) { viewport.installEventFilter(this); }
    // What was painted since the last call, once the table has done what it
    // left for later.
    QRegion take()
    {
        settle();
        m_lastPaints = std::exchange(m_paints, 0);
        return std::exchange(m_painted, QRegion());
    }
    // How many times the widget painted up to the last take(), and since.
    int paints() const { return m_lastPaints; }
    int paintsSince() const { return m_paints; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            m_painted += static_cast<QPaintEvent *>(event)->region();
            ++m_paints;
        }
        return false;
    }

private:
    QRegion m_painted;
    int m_paints = 0;
    int m_lastPaints = 0;
};

// What the screen shows of a widget, and what the widget draws when it draws
// itself whole: a part left unpainted, or painted at a stale place, shows as
// a difference between the two.
QImage onScreen(QWidget &widget)
{
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    const QImage window = widget.window()->screen()->grabWindow(widget.window()->winId()).toImage();
    return window.copy(QRect(at * window.devicePixelRatio(), widget.size() * window.devicePixelRatio()))
        .convertToFormat(QImage::Format_RGB32);
}
QImage drawnWhole(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The scroll bar as a plain one draws itself in the same place and state.
QImage asAScrollBarDrawsIt(const QScrollBar &bar)
{
    QScrollBar plain(bar.orientation(), bar.parentWidget());
    plain.setGeometry(bar.geometry());
    plain.setRange(bar.minimum(), bar.maximum());
    plain.setPageStep(bar.pageStep());
    plain.setValue(bar.value());
    return plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The grid drawn whole as the style draws each cell, none of its rows
// from a picture it kept of them.
QImage drawnAfresh(QTableView &table)
{
    QAbstractItemDelegate *own = table.itemDelegate();
    QStyledItemDelegate byStyle;
    table.setItemDelegate(&byStyle);
    const QImage image = drawnWhole(table);
    table.setItemDelegate(own);
    return image;
}

// Counts the cells the grid draws through the delegate it had.
class CellCount : public QAbstractItemDelegate
{
public:
    explicit CellCount(QAbstractItemDelegate &own) : m_own(own) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++m_cells;
        m_own.paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_own.sizeHint(option, index);
    }
    int take() { return std::exchange(m_cells, 0); }

private:
    QAbstractItemDelegate &m_own;
    mutable int m_cells = 0;
};

// A line added at the foot of a grid and shown draws the cells of itself
// and of the line chosen before it, not of the whole grid, whether the grid
// scrolls for it or not; the rows it drew before it draws from what it kept.
// The screen shows the line in the window's first drawing of the change, and
// what the screen shows is what the style draws, lines added, scrolled back
// and forth. Its scroll bar draws where its slider was and is, not its whole
// length, and looks as a plain scroll bar, with nothing behind it drawn
// under it; a change that shows nothing new paints nothing.
TEST_F(FlexGridView, AChangePaintsOnlyWhatItChangesAndTheScreenShowsTheWholeGrid)
{
    show(3000);
    f.Grid.setRows(0);
    f.Grid.setFontSize(12);
    f.Grid.setBackColor(rgbColor(255, 255, 255));
    f.Grid.setForeColor(rgbColor(0, 0, 0));
    QCoreApplication::processEvents();
    QWidget &viewport = *table().viewport();
    QScrollBar &bar = *table().verticalScrollBar();
    CellCount cells(*table().itemDelegate());
    table().setItemDelegate(&cells);
    PaintWatch watch(viewport);
    PaintWatch barWatch(bar);
    PaintWatch behindBar(*bar.parentWidget()), tableFrame(table());
    watch.take();

    for (int row = 0; row < 40; ++row) {
        SCOPED_TRACE(row);
        const QSize before = viewport.size();
        const bool barShown = bar.isVisible();
        f.Grid.addItem(QStringLiteral("%1\tVare %1").arg(row + 1));
        if (row % 2 == 0) // as a till's sale shows its new line, and as the grid's chosen one
            f.Grid.setRow(row);
        f.Grid.showRow(row);
        QCoreApplication::sendPostedEvents(); // the window draws the change
        const QImage firstDrawing = onScreen(table());
        const QRegion painted = watch.take();
        const int drawn = cells.take();
        const QRegion barPainted = barWatch.take();
        // The bar fills all it draws: nothing behind it is drawn under it.
        const QRegion behind = behindBar.take().translated(-bar.pos()) +
                               tableFrame.take().translated(-bar.mapTo(&table(), QPoint(0, 0)));
        EXPECT_FALSE(behind.intersects(bar.rect())) << "drawn behind the scroll bar";
        ASSERT_TRUE(seenWhole(row));
        EXPECT_FALSE(painted.isEmpty()) << "the new line is drawn";
        // The new line on the screen (chosen, it changes with the next line:
        // no picture is kept of it) and the one that was chosen before it on
        // the screen and into what is kept; all where the scroll bar came
        // and narrowed the grid.
        if (viewport.size() == before) {
            EXPECT_LE(drawn, (row % 2 == 0 ? 3 : 4) * f.Grid.cols()) << "cells drawn for one line";
        }
        ASSERT_EQ(firstDrawing, drawnAfresh(table())) << "the line shows in the first drawing";
        watch.take(); // the grid drawn afresh keeps its rows again
        cells.take();
        barWatch.take();
        if (barShown && viewport.size() == before) {
            EXPECT_LT(barPainted.boundingRect().height(), bar.height())
                << "the scroll bar painted " << barPainted.boundingRect().height() << " of " << bar.height();
        }
        if (row % 7 == 6) {
            ASSERT_EQ(onScreen(table()), drawnAfresh(table()));
            ASSERT_EQ(drawnWhole(bar), asAScrollBarDrawsIt(bar)) << "the bar is drawn in bands";
            watch.take(); // drawing it whole is no change of the grid
            barWatch.take();
            cells.take();
        }
    }
    for (int row : {0, 39, 12, 39}) {
        f.Grid.showRow(row);
        watch.take();
        ASSERT_TRUE(seenWhole(row));
        ASSERT_EQ(onScreen(table()), drawnAfresh(table())) << "shown " << row;
    }
    // Scrolled to its end, the grid shows its top line in part; a line added
    // below, the code asks for that top line.
    const int cut = table().rowAt(0);
    ASSERT_LT(table().rowViewportPosition(cut), 0) << "the top line is shown in part";
    watch.take(); // what the grid keeps of the lines in view
    f.Grid.addItem(QStringLiteral("41\tVare 41"));
    f.Grid.showRow(cut);
    watch.take();
    EXPECT_TRUE(seenWhole(cut));
    ASSERT_EQ(onScreen(table()), drawnAfresh(table()));
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0) << "the window's area is not scrolled for it";
    f.Grid.showRow(40);
    watch.take();
    watch.take();

    // New colours draw every row again in them.
    f.Grid.setBackColor(rgbColor(255, 255, 224));
    watch.take();
    ASSERT_EQ(onScreen(table()), drawnAfresh(table())) << "in the new colours";
    watch.take();

    const std::pair<const char *, std::function<void()>> unchanging[] = {
        {"the colours set again", [&] { f.Grid.setColors(f.Grid.colors()); }},
        {"the same row shown again", [&] { f.Grid.showRow(39); }},
        {"a column's width set again", [&] { f.Grid.setColWidth(0, f.Grid.colWidth(0)); }},
    };
    for (const auto &[what, change] : unchanging) {
        change();
        const QRegion painted = watch.take();
        EXPECT_TRUE(painted.isEmpty()) << what << " painted " << painted.boundingRect().height() << " pixels' height";
    }
}

// Marks the cell under the pointer, as a style that shows it does.
class HoverMark : public QStyledItemDelegate
{
public:
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, Qt::red);
    }
};

// The cell under the pointer shows as the table marks it wherever the
// pointer goes and rests: moved over a row, resting while the grid scrolls
// under it, and gone to another control; the rows the grid keeps pictures
// of follow it.
TEST_F(FlexGridView, TheCellUnderThePointerShowsWhereThePointerIs)
{
    show(3000);
    QTableView &t = table();
    t.viewport()->setAttribute(Qt::WA_Hover, true);
    HoverMark mark;
    t.setItemDelegate(&mark);
    QCoreApplication::processEvents();
    const auto expectAsDrawnAfresh = [&](const char *what) {
        QCoreApplication::processEvents();
        const QImage shown = onScreen(t);
        HoverMark fresh; // another delegate: no row is drawn from a picture
        t.setItemDelegate(&fresh);
        const QImage expected = drawnWhole(t);
        t.setItemDelegate(&mark);
        EXPECT_TRUE(shown == expected) << what;
        return shown;
    };
    const auto marked = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 0, 0))
                    return true;
        return false;
    };
    expectAsDrawnAfresh("before the pointer came");
    const QPoint overRow3 = t.visualRect(t.model()->index(3, 1)).center();
    QTest::mouseMove(t.viewport(), overRow3);
    EXPECT_TRUE(marked(expectAsDrawnAfresh("over row 3"))) << "the style marks the cell under the pointer";
    QTest::mouseMove(t.viewport(), t.visualRect(t.model()->index(5, 0)).center());
    expectAsDrawnAfresh("moved to row 5");
    for (int row : {40, 59, 10}) {
        f.Grid.showRow(row);
        expectAsDrawnAfresh("scrolled under the resting pointer");
    }
    f.Grid.addItem(QStringLiteral("61\tVare"));
    f.Grid.showRow(60);
    expectAsDrawnAfresh("a line added under the resting pointer");
    QTest::mouseMove(view->widgetFor(f.tbCode), QPoint(5, 5));
    EXPECT_FALSE(marked(expectAsDrawnAfresh("the pointer gone to the entry field")));
}

// Where the style draws the cell under the pointer as any other (as the
// till's does), the pointer resting over the receipt while lines are added
// and scroll under it costs no row drawn anew but the line and the one
// chosen before it, and the screen shows what the style draws.
TEST_F(FlexGridView, APointerRestingOverTheRowsCostsNoRowDrawnWhereTheStyleDoesNotMarkIt)
{
    show(3000);
    f.Grid.setRows(0);
    QTableView &t = table();
    t.viewport()->setAttribute(Qt::WA_Hover, true);
    f.Grid.addItem(QStringLiteral("1\tVare 1"));
    QCoreApplication::processEvents();
    const QPoint resting(t.columnViewportPosition(1) + t.columnWidth(1) / 2, t.viewport()->height() / 2);
    QTest::mouseMove(t.viewport(), resting);
    CellCount cells(*t.itemDelegate());
    t.setItemDelegate(&cells);
    PaintWatch watch(*t.viewport());
    watch.take(); // drawn whole with the new delegate
    cells.take();
    for (int row = 1; row < 40; ++row) {
        SCOPED_TRACE(row);
        const QSize before = t.viewport()->size();
        f.Grid.addItem(QStringLiteral("%1\tVare %1").arg(row + 1));
        f.Grid.setRow(row);
        f.Grid.showRow(row);
        watch.take();
        const int drawn = cells.take();
        if (t.viewport()->size() == before) {
            EXPECT_LE(drawn, 3 * f.Grid.cols()) << "cells drawn for one line";
        }
        ASSERT_EQ(onScreen(t), drawnAfresh(t));
        watch.take();
        cells.take();
    }
}

// Every cell of the grid looks as the style draws an item view's cell: one
// line or two, too wide for its column, empty, in each alignment, in a
// script written from the right; in a chosen row, with the keys in the grid
// or elsewhere, in a larger font and in narrower columns.
TEST_F(FlexGridView, ACellLooksAsTheStyleDrawsIt)
{
    show(3000);
    ASSERT_STREQ(table().style()->metaObject()->className(), "QFusionStyle") << "the style the till runs with";
    f.Grid.setRows(0);
    f.Grid.setCols(4);
    f.Grid.setColAlignment(1, GridAlign::RightCenter);
    f.Grid.setColAlignment(2, GridAlign::CenterBottom);
    f.Grid.setColAlignment(3, GridAlign::General);
    for (const char *row : {"001\tFiskekaker 500 g\t64,90\t12", "\t\t\t",
                            "002\tEt svært langt varenavn som ikke får plass i kolonnen sin\t1\tx",
                            "003\tTo linjer\nher\t1,00\t-3", "004\tÆrfugl på øya\tשלום\t5,5",
                            "005\tFisk 🐟\t3,00\t", "006\t  mellomrom  \t  \t0"})
        f.Grid.addItem(QString::fromUtf8(row));
    f.Grid.setColWidth(0, 700);
    f.Grid.setColWidth(1, 1500);

    const auto expectAsTheStyleDrawsIt = [&](const char *what) {
        QCoreApplication::processEvents();
        QAbstractItemDelegate *own = table().itemDelegate();
        const QImage drawn = drawnWhole(table());
        QStyledItemDelegate byStyle;
        table().setItemDelegate(&byStyle);
        const QImage expected = drawnWhole(table());
        table().setItemDelegate(own);
        EXPECT_TRUE(drawn == expected) << what;
    };
    expectAsTheStyleDrawsIt("at rest");
    f.Grid.setRow(4);
    f.Grid.setCol(1);
    expectAsTheStyleDrawsIt("a chosen row");
    table().setFocus();
    expectAsTheStyleDrawsIt("the keys in the grid");
    view->widgetFor(f.tbCode)->setFocus();
    f.Grid.setColors([&] {
        FlexGrid::Colors colors = f.Grid.colors();
        colors.backColorSel = rgbColor(255, 255, 255);
        colors.foreColorSel = rgbColor(0, 0, 0);
        return colors;
    }());
    expectAsTheStyleDrawsIt("a chosen row in the grid's own colours");
    f.Grid.setFontSize(20);
    expectAsTheStyleDrawsIt("a larger font");
    f.Grid.setColWidth(1, 400);
    f.Grid.setColWidth(2, 300);
    expectAsTheStyleDrawsIt("narrow columns");
}

} // namespace
} // namespace br
