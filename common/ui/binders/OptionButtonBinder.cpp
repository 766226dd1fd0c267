#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QRadioButton>

namespace br {

namespace {

// One button of a group: the model keeps the group (its buttons share a
// name), so the widget is not exclusive by itself, and a click goes through
// the model's focus move first.
class OptionButtonBinder : public Binder<OptionButton>
{
public:
    QWidget *make(OptionButton &, QWidget *parent) const override { return new QRadioButton(parent); }

    void connect(OptionButton &option, QWidget *widget, FormView &view) const override
    {
        if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            radio->setAutoExclusive(false);
            radio->setFocusPolicy(Qt::TabFocus);
            QObject::connect(radio, &QRadioButton::clicked, &view, [&view, &option] {
                option.press();
                view.sync(option);
            });
        }
    }

    void sync(OptionButton &option, QWidget *widget, FormView &) const override
    {
        if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            radio->setText(option.caption());
            radio->setChecked(option.value());
        }
    }
};

} // namespace

BR_REGISTER_BINDER(OptionButton, OptionButtonBinder)

} // namespace br
