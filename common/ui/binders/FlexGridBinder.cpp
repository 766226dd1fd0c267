#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace br {

namespace {

// The flexible grid: a table over the grid's cells, a whole row selected.
// The cells and the column captions come through its item model; the rest
// (widths, colours, the current cell) is drawn here. A grid whose columns
// have no caption shows no header line.
class FlexGridBinder : public Binder<FlexGrid>
{
public:
    QWidget *make(FlexGrid &, QWidget *parent) const override { return new QTableView(parent); }

    void connect(FlexGrid &grid, QWidget *widget, FormView &view) const override
    {
        auto *table = qobject_cast<QTableView *>(widget);
        if (!table)
            return;
        table->setModel(grid.model());
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionsClickable(false);
        table->horizontalHeader()->setHighlightSections(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setTabKeyNavigation(false);
        table->setWordWrap(false);
        table->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, &view,
                         [&view, &grid](const QModelIndex &now) {
                             if (view.syncing() || !now.isValid())
                                 return;
                             view.fromWidget([&] {
                                 grid.setRow(now.row());
                                 grid.setCol(now.column());
                             });
                         });
        QObject::connect(table, &QTableView::doubleClicked, &view,
                         [&grid](const QModelIndex &at) { grid.dblClick(at.row()); });
        // New rows show at once, sized to their texts; the model says which.
        // The rows already there keep their height, so a new line lays out
        // and paints itself alone.
        QObject::connect(grid.model(), &QAbstractItemModel::rowsInserted, table,
                         [table](const QModelIndex &, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 table->resizeRowToContents(row);
                         });
    }

    void sync(FlexGrid &grid, QWidget *widget, FormView &) const override
    {
        auto *table = qobject_cast<QTableView *>(widget);
        if (!table)
            return;
        table->horizontalHeader()->setVisible(grid.hasColCaptions());
        const int defaultWidth = FormView::pixels(1000);
        for (int c = 0; c < grid.cols(); ++c) {
            const int width = grid.colWidth(c) >= 0 ? FormView::pixels(grid.colWidth(c)) : defaultWidth;
            if (table->columnWidth(c) != width)
                table->setColumnWidth(c, width);
        }
        QPalette palette = table->palette();
        const FlexGrid::Colors &colors = grid.colors();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (const auto back = grid.backColor())
                palette.setColor(group, QPalette::Base, qtColor(*back));
            if (colors.backColorBkg)
                palette.setColor(group, QPalette::Window, qtColor(*colors.backColorBkg));
            if (const auto fore = grid.foreColor())
                palette.setColor(group, QPalette::Text, qtColor(*fore));
            if (colors.backColorSel)
                palette.setColor(group, QPalette::Highlight, qtColor(*colors.backColorSel));
            if (colors.foreColorSel)
                palette.setColor(group, QPalette::HighlightedText, qtColor(*colors.foreColorSel));
        }
        table->setPalette(palette);
        if (grid.rows() > 0) {
            const QModelIndex current = grid.model()->index(grid.row(), grid.col());
            if (table->currentIndex() != current)
                table->setCurrentIndex(current);
            table->verticalScrollBar()->setValue(grid.topRow());
        }
    }
};

} // namespace

BR_REGISTER_BINDER(FlexGrid, FlexGridBinder)

} // namespace br
