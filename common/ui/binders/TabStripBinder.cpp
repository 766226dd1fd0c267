#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QTabBar>
#include <QTabWidget>

namespace br {

namespace {

// The pages of a tab control. The window's controls lie on the pages of the
// layout; the page shown follows the model, and the operator's choice of a
// page (a click on its tab, its access letter) goes to the model, which
// moves the focus onto that page. The tabs themselves never take the keys:
// the focus stays in a control the operator can see.
class TabStripBinder : public Binder<TabStrip>
{
public:
    QWidget *make(TabStrip &, QWidget *parent) const override { return new QTabWidget(parent); }

    void connect(TabStrip &strip, QWidget *widget, FormView &view) const override
    {
        auto *tabs = qobject_cast<QTabWidget *>(widget);
        if (!tabs)
            return;
        tabs->setFocusPolicy(Qt::NoFocus);
        tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
        QObject::connect(tabs, &QTabWidget::currentChanged, &view, [&view, &strip](int page) {
            if (!view.syncing() && page >= 0)
                strip.setTab(page);
            // The model may keep its page (a leave check that holds the focus).
            view.sync(strip);
        });
    }

    void sync(TabStrip &strip, QWidget *widget, FormView &) const override
    {
        auto *tabs = qobject_cast<QTabWidget *>(widget);
        if (!tabs)
            return;
        for (int page = 0; page < std::min(strip.Tabs(), tabs->count()); ++page)
            if (!strip.TabCaption(page).isEmpty())
                tabs->setTabText(page, strip.TabCaption(page));
        tabs->setCurrentIndex(strip.Tab());
    }
};

} // namespace

BR_REGISTER_BINDER(TabStrip, TabStripBinder)

} // namespace br
