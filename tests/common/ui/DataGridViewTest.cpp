/*
 * Drives a data grid control and the table view that shows it, over one item model that the test
 * owns and refills. The model is attached before the view is built; then row changes are made from
 * the table, from the control and by refilling the model, and each is checked on the other side.
 * Real mouse events at the end test the double-click handler.
 */
#include "ui/FormView.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace br {
namespace {

// A window whose grid shows a model it does not own.
class ListForm : public Form
{
public:
    ListForm() : Form(QStringLiteral("frmList"))
    {
        List.setTabIndex(0);
        // Records the row current when the handler runs, so the vector shows both how often it
        // fired and where.
        List.onDblClick = [this] { picked.push_back(List.row()); };
    }
    BR_CONTROL(DataGrid, List);
    std::vector<int> picked;
};

void fill(QStandardItemModel &model, int rows)
{
    // Clearing also drops columns and headers, so both are set again, even for zero rows.
    model.clear();
    model.setColumnCount(3);
    model.setHorizontalHeaderLabels({"Nummer", "Navn", "Kost"});
    for (int r = 0; r < rows; ++r)
        model.appendRow({new QStandardItem(QString::number(r)), new QStandardItem("n"), new QStandardItem("k")});
}

TEST(DataGridView, TheGridFollowsItsModelAndTheOperatorsRow)
{
    // Declared before the form and view, so it is destroyed after them.
    QStandardItemModel model;
    fill(model, 3);
    ListForm f;
    f.List.setModel(&model);
    EXPECT_EQ(f.List.row(), 0);

    FormView view(f);
    view.placeControls(6000, 3000, {{"List", 0, 0, 6000, 3000}});
    f.List.setColWidth(2, 1);
    f.setVisible(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *table = qobject_cast<QTableView *>(view.widgetFor(f.List));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model(), &model);
    EXPECT_TRUE(table->isColumnHidden(2)) << "a width below one pixel hides the column";
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), "Navn");

    // The operator's row reaches the model; the model's row the view.
    table->setCurrentIndex(model.index(2, 0));
    EXPECT_EQ(f.List.row(), 2);
    f.List.setRow(1);
    EXPECT_EQ(table->currentIndex().row(), 1);

    // A new result makes its first row current, in the control and the view.
    fill(model, 5);
    EXPECT_EQ(f.List.row(), 0);
    EXPECT_EQ(table->currentIndex().row(), 0);
    fill(model, 0);
    EXPECT_EQ(f.List.row(), -1);

    fill(model, 4);
    // Viewport coordinates, hence the clicks go to the viewport.
    const QRect cell = table->visualRect(model.index(3, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(f.picked, std::vector<int>{3});
}

} // namespace
} // namespace br
