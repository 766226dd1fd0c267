#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QHeaderView>
#include <QShortcut>
#include <QTableView>

namespace br {

namespace {

// A grid over an item model made elsewhere: read-only unless the grid allows
// updates (then the model's editable cells edit in place and Delete removes
// the current row), a whole row current unless the grid selects cells,
// the column captions from the model's header data over a header of as many
// lines as the grid asks, columns fitted to the rows on each load and fixed
// when the grid says so. A new model is attached when the grid gets one.
class DataGridBinder : public Binder<DataGrid>
{
public:
    QWidget *make(DataGrid &, QWidget *parent) const override { return new QTableView(parent); }

    void connect(DataGrid &grid, QWidget *widget, FormView &view) const override
    {
        auto *table = qobject_cast<QTableView *>(widget);
        if (!table)
            return;
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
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
        const auto triggers = grid.allowUpdate() ? QAbstractItemView::EditTriggers(QAbstractItemView::DoubleClicked
                                                                                   | QAbstractItemView::EditKeyPressed
                                                                                   | QAbstractItemView::AnyKeyPressed)
                                                 : QAbstractItemView::NoEditTriggers;
        if (table->editTriggers() != triggers)
            table->setEditTriggers(triggers);
        const auto behaviour = grid.selectCells() ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows;
        if (table->selectionBehavior() != behaviour) {
            table->setSelectionBehavior(behaviour);
            table->setSelectionMode(grid.selectCells() ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
        }
        QAbstractItemModel *model = grid.model();
        if (table->model() != model) {
            table->setModel(model);
            if (model) {
                QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, &view,
                                 [&view, &grid](const QModelIndex &now) {
                                     if (!view.syncing() && now.isValid())
                                         grid.setCell(now.row(), now.column());
                                 });
                // After the view's own reset, which clears its current row.
                QObject::connect(model, &QAbstractItemModel::modelReset, table, [&view, &grid, table] {
                    view.sync(grid);
                    if (grid.fitColumns())
                        table->resizeColumnsToContents();
                });
                if (grid.fitColumns())
                    table->resizeColumnsToContents();
            }
        }
        if (!model)
            return;
        for (int c = 0; c < model->columnCount(); ++c) {
            const int twips = grid.colWidth(c);
            const bool hidden = twips >= 0 && FormView::pixels(twips) == 0;
            table->setColumnHidden(c, hidden);
            if (twips >= 0 && !hidden && table->columnWidth(c) != FormView::pixels(twips))
                table->setColumnWidth(c, FormView::pixels(twips));
        }
        QHeaderView *header = table->horizontalHeader();
        const bool fixed = !grid.allowColResize();
        if (table->property("brFixedSections").toBool() != fixed) {
            const auto mode = fixed ? QHeaderView::Fixed : QHeaderView::Interactive;
            header->setSectionResizeMode(mode);
            table->verticalHeader()->setSectionResizeMode(mode);
            table->setProperty("brFixedSections", fixed);
        }
        const int lineHeight = header->fontMetrics().lineSpacing();
        header->setMinimumHeight(grid.headLines() * lineHeight + lineHeight / 2);
        if (grid.row() >= 0 && grid.row() < model->rowCount()) {
            const int col = std::clamp(grid.col(), 0, std::max(model->columnCount() - 1, 0));
            const QModelIndex current = model->index(grid.row(), col);
            if (table->currentIndex() != current) {
                table->setCurrentIndex(current);
                table->scrollTo(current);
            }
        }
    }
};

} // namespace

BR_REGISTER_BINDER(DataGrid, DataGridBinder)

} // namespace br
