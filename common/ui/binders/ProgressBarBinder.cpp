#include "ui/ControlBinder.h"

#include <QProgressBar>

namespace br {

namespace {

// A progress bar without a text, moved by the window's own code.
class ProgressBarBinder : public Binder<ProgressBarControl>
{
public:
    QWidget *make(ProgressBarControl &, QWidget *parent) const override { return new QProgressBar(parent); }

    void sync(ProgressBarControl &bar, QWidget *widget, FormView &) const override
    {
        auto *progress = qobject_cast<QProgressBar *>(widget);
        if (!progress)
            return;
        progress->setTextVisible(false);
        progress->setRange(bar.min(), bar.max());
        progress->setValue(bar.value());
    }
};

} // namespace

BR_REGISTER_BINDER(ProgressBarControl, ProgressBarBinder)

} // namespace br
