/*
 * Shows a grid control in a table view and carries the user's moves, selections, double clicks and
 * deletions back to the control. What holds for the widget's whole life is set in connect();
 * sync() applies what can change, and runs again after each model reset. Its order matters: the
 * model is attached first, then columns and current cell are set, and an editor is opened last, on
 * that cell. Changes signalled while the view is syncing are not passed to the control.
 */
#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>
#include <QShortcut>
#include <QTableView>

namespace br {

namespace {

// The grid does nothing of its own with the copy key: the window's key
// handler copies what it chooses (a single cell's text would otherwise
// replace it on the clipboard).
class GridTableView : public QTableView
{
public:
    using QTableView::QTableView;
    // The grid's edit request count as of the last one handled; sync() opens an editor when the
    // grid's count differs.
    int editRequestsSeen = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            // An ignored key event goes on to the parent widget, which is how the window gets to
            // see it.
            event->ignore();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

// A grid over an item model made elsewhere: read-only unless the grid allows
// updates (then the model's editable cells edit in place and Delete removes
// the current row), a whole row current unless the grid selects cells,
// the column captions from the model's header data over a header of as many
// lines as the grid asks, columns fitted to the rows on each load and fixed
// when the grid says so. A new model is attached when the grid gets one.
class DataGridBinder : public Binder<DataGrid>
{
public:
    QWidget *make(DataGrid &, QWidget *parent) const override { return new GridTableView(parent); }

    void connect(DataGrid &grid, QWidget *widget, FormView &view) const override
    {
        auto *table = qobject_cast<QTableView *>(widget);
        if (!table)
            return;
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        // Tab then leaves the grid instead of walking through its cells.
        table->setTabKeyNavigation(false);
        table->setWordWrap(false);
        table->setFocusPolicy(Qt::StrongFocus);
        table->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
        QObject::connect(table, &QTableView::doubleClicked, &view,
                         [&grid](const QModelIndex &at) { grid.dblClick(at.row()); });
        // Only while the grid itself has the focus: in a cell's editor Delete edits the text.
        auto *erase = new QShortcut(QKeySequence(Qt::Key_Delete), table, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(erase, &QShortcut::activated, &view, [&grid] { grid.deleteCurrentRow(); });
    }

    void sync(DataGrid &grid, QWidget *widget, FormView &view) const override
    {
        auto *table = qobject_cast<QTableView *>(widget);
        if (!table)
            return;
        // These triggers cover only what the table starts by itself. With editOnEnter() typing on
        // a cell opens no editor; the explicit edit() at the end of sync() does not depend on
        // them.
        const auto triggers = !grid.allowUpdate() ? QAbstractItemView::NoEditTriggers
                              : grid.editOnEnter()
                                  ? QAbstractItemView::EditTriggers(QAbstractItemView::DoubleClicked)
                                  : QAbstractItemView::EditTriggers(QAbstractItemView::DoubleClicked
                                                                    | QAbstractItemView::EditKeyPressed
                                                                    | QAbstractItemView::AnyKeyPressed);
        if (table->editTriggers() != triggers)
            table->setEditTriggers(triggers);
        const auto behaviour = grid.cellSelection() ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows;
        // The selection mode changes only together with the behaviour, so the pair set in
        // connect() must match: whole rows with a single selection.
        if (table->selectionBehavior() != behaviour) {
            table->setSelectionBehavior(behaviour);
            table->setSelectionMode(grid.cellSelection() ? QAbstractItemView::ContiguousSelection
                                                         : QAbstractItemView::SingleSelection);
        }
        if (table->alternatingRowColors() != grid.alternateRowColor().has_value())
            table->setAlternatingRowColors(grid.alternateRowColor().has_value());
        if (const auto color = grid.alternateRowColor()) {
            QPalette palette = table->palette();
            const QColor alternate(redOf(*color), greenOf(*color), blueOf(*color));
            if (palette.color(QPalette::AlternateBase) != alternate) {
                palette.setColor(QPalette::AlternateBase, alternate);
                table->setPalette(palette);
            }
        }
        const auto resizing = grid.allowUserResizing() ? QHeaderView::Interactive : QHeaderView::Fixed;
        // The mode is stored plus one because an unset property reads as 0, and Interactive is 0
        // too. Interactive is kept as 1 and Fixed as 3, so the first sync always sets the headers.
        if (table->property("brResizeMode").toInt() != int(resizing) + 1) {
            table->setProperty("brResizeMode", int(resizing) + 1);
            table->horizontalHeader()->setSectionResizeMode(resizing);
            table->verticalHeader()->setSectionResizeMode(resizing);
        }
        QAbstractItemModel *model = grid.model();
        // setModel() gives the table a new selection model, so the selection signals are connected
        // here for each model and not once in connect().
        if (table->model() != model) {
            table->setModel(model);
            if (model) {
                QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, &view,
                                 [&view, &grid](const QModelIndex &now) {
                                     // A reset or emptied model leaves no valid current cell; that
                                     // is not a move by the user and leaves the grid's row alone.
                                     if (!view.syncing() && now.isValid())
                                         view.fromWidget([&] { grid.setCurrentCell(now.row(), now.column(), true); });
                                 });
                QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, &view,
                                 [&view, &grid, table] {
                                     if (view.syncing() || !grid.cellSelection())
                                         return;
                                     const QModelIndexList cells = table->selectionModel()->selectedIndexes();
                                     // Builds the rectangle around the selected cells; a negative
                                     // top or left means not set yet, so the first cell sets it.
                                     // Cells (2,1), (2,2), (3,1) and (3,2) give top 2, left 1,
                                     // bottom 3, right 2.
                                     DataGrid::CellRange range;
                                     for (const QModelIndex &at : cells) {
                                         range.top = range.top < 0 ? at.row() : std::min(range.top, at.row());
                                         range.left = range.left < 0 ? at.column() : std::min(range.left, at.column());
                                         range.bottom = std::max(range.bottom, at.row());
                                         range.right = std::max(range.right, at.column());
                                     }
                                     view.fromWidget([&] { grid.setSelection(range); });
                                 });
                // After the view's own reset, which clears its current row.
                QObject::connect(model, &QAbstractItemModel::modelReset, table, [&view, &grid, table] {
                    // Slots run in the order they were connected, and setModel() connected the
                    // table's own first, so the current row set here survives the reset.
                    view.sync(grid);
                    if (grid.fitColumnsToContents())
                        table->resizeColumnsToContents();
                });
                if (grid.fitColumnsToContents())
                    table->resizeColumnsToContents();
            }
        }
        if (!model)
            return;
        for (int c = 0; c < model->columnCount(); ++c) {
            const int twips = grid.colWidth(c);
            // A negative width means none is set, and the column keeps the table's own. A width
            // that comes to 0 pixels hides the column; its width is then not compared, since a
            // hidden column reports 0.
            const bool hidden = twips >= 0 && FormView::pixels(twips) == 0;
            table->setColumnHidden(c, hidden);
            if (twips >= 0 && !hidden && table->columnWidth(c) != FormView::pixels(twips))
                table->setColumnWidth(c, FormView::pixels(twips));
        }
        QHeaderView *header = table->horizontalHeader();
        const int lineHeight = header->fontMetrics().lineSpacing();
        // Half a line is added as a margin: 2 caption lines at a line height of 16 give 2 * 16 + 8
        // = 40 pixels.
        header->setMinimumHeight(grid.headLines() * lineHeight + lineHeight / 2);
        if (grid.row() >= 0 && grid.row() < model->rowCount()) {
            // With whole rows selected the table's current column is kept, so a sync does not move
            // it sideways; without a current cell the column is -1, and 0 is used.
            const int col = grid.cellSelection() ? grid.col() : std::max(table->currentIndex().column(), 0);
            const QModelIndex current = model->index(grid.row(), col);
            // Scrolling only on a change leaves the user's own scrolling alone on other syncs.
            if (table->currentIndex() != current) {
                table->setCurrentIndex(current);
                table->scrollTo(current);
            }
        }
        // GridTableView declares no Q_OBJECT, so qobject_cast cannot tell it from a plain
        // QTableView.
        auto *own = dynamic_cast<GridTableView *>(table);
        if (own && own->editRequestsSeen != grid.editRequests()) {
            // Noted before the editor opens, so a sync during edit() does not open it again.
            // Several requests between two syncs open one editor: 3 seen and 5 asked gives one
            // edit, then 5 seen. A request made while no cell is current is used up.
            own->editRequestsSeen = grid.editRequests();
            if (table->currentIndex().isValid())
                table->edit(table->currentIndex());
        }
    }
};

} // namespace

BR_REGISTER_BINDER(DataGrid, DataGridBinder)

} // namespace br
