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
        listView->setModel(list.model());
        listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QObject::connect(listView->selectionModel(), &QItemSelectionModel::currentChanged, &view,
                         [&view, &list](const QModelIndex &now) {
                             if (!view.syncing() && now.isValid())
                                 list.setListIndex(now.row());
                         });
        QObject::connect(listView, &QListView::doubleClicked, &view,
                         [&list](const QModelIndex &at) { list.dblClick(at.row()); });
    }

    void sync(ListBox &list, QWidget *widget, FormView &) const override
    {
        auto *listView = qobject_cast<QListView *>(widget);
        if (!listView)
            return;
        const QModelIndex current = list.model()->index(list.ListIndex(), 0);
        if (listView->currentIndex() != current)
            listView->setCurrentIndex(current);
        applyColors(listView, list.backColor(), list.foreColor(), QPalette::Base, QPalette::Text);
    }
};

} // namespace

BR_REGISTER_BINDER(ListBox, ListBoxBinder)

} // namespace br
