#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QPushButton>

namespace br {

namespace {

// A push button. The model moves the focus itself on a click, after the
// leave check of the control that has it, so the widget takes the focus by
// Tab only.
class CommandButtonBinder : public Binder<CommandButton>
{
public:
    QWidget *make(CommandButton &, QWidget *parent) const override { return new QPushButton(parent); }

    void connect(CommandButton &button, QWidget *widget, FormView &view) const override
    {
        if (auto *push = qobject_cast<QAbstractButton *>(widget)) {
            push->setFocusPolicy(Qt::TabFocus);
            QObject::connect(push, &QAbstractButton::clicked, &view, [&button] { button.press(); });
        }
    }

    void sync(CommandButton &button, QWidget *widget, FormView &view) const override
    {
        if (auto *b = qobject_cast<QAbstractButton *>(widget))
            b->setText(button.caption());
        if (auto *push = qobject_cast<QPushButton *>(widget))
            push->setDefault(view.framedAsDefault(button));
    }
};

} // namespace

BR_REGISTER_BINDER(CommandButton, CommandButtonBinder)

} // namespace br
