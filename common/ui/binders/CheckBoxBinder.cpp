/*
 * Keeps a check box widget and its control in step: a user's click goes to the control through
 * press(), and sync() writes the caption and state back to the widget. The control's value decides
 * what is shown, not the state the widget reached by itself.
 */
#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QCheckBox>

namespace br {

namespace {

// A check box; the model's 2 (greyed) shows partly checked.
class CheckBoxBinder : public Binder<CheckBox>
{
public:
    QWidget *make(CheckBox &, QWidget *parent) const override { return new QCheckBox(parent); }

    void connect(CheckBox &check, QWidget *widget, FormView &view) const override
    {
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setFocusPolicy(Qt::TabFocus);
            QObject::connect(box, &QCheckBox::clicked, &view, [&view, &check] {
                check.press();
                // Qt has already toggled the box by itself here, so the control's value is written
                // back in case press() settled on another state.
                view.sync(check);
            });
        }
    }

    void sync(CheckBox &check, QWidget *widget, FormView &) const override
    {
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setText(check.caption());
            // A check state set again draws the box again.
            const Qt::CheckState state = check.value() == 1   ? Qt::Checked
                                         : check.value() == 2 ? Qt::PartiallyChecked
                                                              : Qt::Unchecked;
            if (box->checkState() != state)
                box->setCheckState(state);
        }
    }
};

} // namespace

BR_REGISTER_BINDER(CheckBox, CheckBoxBinder)

} // namespace br
