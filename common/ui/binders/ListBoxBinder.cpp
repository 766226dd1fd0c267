/*
 * Shows a list control in a QListView that shares the control's item model, so entries reach the
 * widget without copying. Widget signals carry the current row, the selected rows and double
 * clicks to the control, while sync brings the control's selection and colours back to the widget.
 */
#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QListView>

namespace br {

namespace {

// A list of texts over the control's item model; the operator's choice of
// an entry selects it in the model.
class ListBoxBinder : public Binder<ListBox>
{
public:
    QWidget *make(ListBox &, QWidget *parent) const override { return new QListView(parent); }

    void connect(ListBox &list, QWidget *widget, FormView &view) const override
    {
        auto *listView = qobject_cast<QListView *>(widget);
        if (!listView)
            return;
        // The model must be set before the connections below, because setModel gives the view a
        // new selection model and theirs would be the old one.
        listView->setModel(list.model());
        listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QObject::connect(listView->selectionModel(), &QItemSelectionModel::currentChanged, &view,
                         [&view, &list](const QModelIndex &now) {
                             // An invalid index, as when the current entry goes away, leaves the
                             // control's ListIndex as it was.
                             if (!view.syncing() && now.isValid())
                                 list.setListIndex(now.row());
                         });
        if (list.MultiSelect() != 0) {
            listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
            QObject::connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, &view,
                             [&view, &list, listView] {
                                 // sync changes rows one at a time; copying back after the first
                                 // would overwrite choices in the control that the widget does not
                                 // show yet.
                                 if (view.syncing())
                                     return;
                                 view.fromWidget([&list, listView] {
                                     const QItemSelectionModel *chosen = listView->selectionModel();
                                     for (int row = 0; row < list.ListCount(); ++row)
                                         list.setSelected(row, chosen->isRowSelected(row));
                                 });
                             });
        }
        QObject::connect(listView, &QListView::doubleClicked, &view,
                         [&list](const QModelIndex &at) { list.dblClick(at.row()); });
    }

    void sync(ListBox &list, QWidget *widget, FormView &) const override
    {
        auto *listView = qobject_cast<QListView *>(widget);
        if (!listView)
            return;
        const QModelIndex current = list.model()->index(list.ListIndex(), 0);
        if (list.MultiSelect() != 0) {
            QItemSelectionModel *chosen = listView->selectionModel();
            // Only rows that differ are touched: with 0 and 2 selected in the control but 0 and 1
            // in the widget, row 1 is deselected, row 2 selected and row 0 left alone.
            for (int row = 0; row < list.ListCount(); ++row)
                if (chosen->isRowSelected(row) != list.Selected(row))
                    chosen->select(list.model()->index(row, 0), list.Selected(row) ? QItemSelectionModel::Select
                                                                                   : QItemSelectionModel::Deselect);
        } else if (listView->currentIndex() != current) {
            listView->setCurrentIndex(current);
        }
        applyColors(listView, list.backColor(), list.foreColor(), QPalette::Base, QPalette::Text);
    }
};

} // namespace

BR_REGISTER_BINDER(ListBox, ListBoxBinder)

} // namespace br
