#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QAbstractButton>
#include <QLabel>

namespace br {

namespace {

// A picture; a window's own view draws what it shows. A button that a
// layout or a window's view chose for it is clicked without taking the
// focus.
class ImageControlBinder : public Binder<ImageControl>
{
public:
    QWidget *make(ImageControl &, QWidget *parent) const override { return new QLabel(parent); }

    void connect(ImageControl &image, QWidget *widget, FormView &view) const override
    {
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(button, &QAbstractButton::clicked, &view, [&image] { image.click(); });
        }
    }

    void sync(ImageControl &, QWidget *, FormView &) const override {}
};

} // namespace

BR_REGISTER_BINDER(ImageControl, ImageControlBinder)

} // namespace br
