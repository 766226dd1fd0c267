#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QLabel>
#include <QStatusBar>

#include <algorithm>
#include <vector>

namespace br {

namespace {

// The status bar along the window's foot, a label per panel
// ("StatusBar.Panel1" ...), each as wide as its panel and framed by its bevel.
class StatusBarBinder : public Binder<StatusBarControl>
{
public:
    Place place() const override { return Place::Foot; }

    QWidget *make(StatusBarControl &bar, QWidget *parent) const override
    {
        auto *statusBar = new QStatusBar(parent);
        statusBar->setSizeGripEnabled(false);
        // Panels wider than the window are cut at its edge; they never widen it.
        statusBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        for (int i = 1; i <= bar.panelCount(); ++i) {
            auto *panel = new QLabel(statusBar);
            panel->setObjectName(QStringLiteral("%1.Panel%2").arg(bar.name()).arg(i));
            statusBar->addWidget(panel);
        }
        return statusBar;
    }

    void sync(StatusBarControl &bar, QWidget *widget, FormView &) const override
    {
        std::vector<QLabel *> panels;
        for (int i = 1; i <= bar.panelCount(); ++i) {
            auto *panel = widget->findChild<QLabel *>(QStringLiteral("%1.Panel%2").arg(bar.name()).arg(i));
            if (!panel)
                continue;
            panels.push_back(panel);
            const StatusBarControl::Panel &p = bar.panel(i);
            panel->setText(p.text);
            panel->setFixedWidth(FormView::pixels(p.width));
            // A frame style set again draws the panel again.
            int frame = QFrame::NoFrame;
            switch (p.bevel) {
            case Bevel::None: break;
            case Bevel::Inset: frame = QFrame::Panel | QFrame::Sunken; break;
            case Bevel::Raised: frame = QFrame::Panel | QFrame::Raised; break;
            }
            if (panel->frameStyle() != frame)
                panel->setFrameStyle(frame);
        }
        // Every panel as high as the bar lays out its tallest one, and fixed
        // at it: a panel that may grow asks the bar to lay out and draw all of
        // itself and what lies behind it at every new text; fixed, the new
        // text draws its panel alone.
        int height = widget->fontMetrics().height();
        for (QLabel *panel : panels)
            height = std::max(height, panel->minimumSizeHint().height());
        for (QLabel *panel : panels)
            panel->setFixedHeight(height);
    }
};

} // namespace

BR_REGISTER_BINDER(StatusBarControl, StatusBarBinder)

} // namespace br
