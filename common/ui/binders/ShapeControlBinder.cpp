#include "ui/ControlBinder.h"

#include <QFrame>

namespace br {

namespace {

// A rectangle behind a group of fields: a plain box in its border colour,
// filled with its fill colour when it has one.
class ShapeControlBinder : public Binder<ShapeControl>
{
public:
    Place place() const override { return Place::Behind; }

    QWidget *make(ShapeControl &, QWidget *parent) const override
    {
        auto *frame = new QFrame(parent);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Plain);
        return frame;
    }

    void sync(ShapeControl &shape, QWidget *widget, FormView &) const override
    {
        auto *frame = qobject_cast<QFrame *>(widget);
        if (!frame)
            return;
        frame->setAutoFillBackground(shape.fillColor().has_value());
        applyColors(frame, shape.fillColor(), shape.borderColor(), QPalette::Window, QPalette::WindowText);
        frame->lower();
    }
};

} // namespace

BR_REGISTER_BINDER(ShapeControl, ShapeControlBinder)

} // namespace br
