#include "ui/ControlBinder.h"

#include <QLabel>

namespace br {

namespace {

// A caption, opaque as labels are unless told otherwise: it stays readable
// on a frame painted in other colours.
class LabelBinder : public Binder<Label>
{
public:
    QWidget *make(Label &, QWidget *parent) const override { return new QLabel(parent); }

    void sync(Label &label, QWidget *widget, FormView &) const override
    {
        auto *l = qobject_cast<QLabel *>(widget);
        if (!l)
            return;
        l->setText(label.caption());
        l->setAlignment(qtAlignment(label.alignment()));
        l->setAutoFillBackground(true);
        applyColors(l, label.backColor(), label.foreColor(), QPalette::Window, QPalette::WindowText);
    }
};

} // namespace

BR_REGISTER_BINDER(Label, LabelBinder)

} // namespace br
