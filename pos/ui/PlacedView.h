#pragma once

#include "backoffice/FrameGeometry.h"
#include "ui/FormView.h"

#include <functional>

namespace br {

// The view of a window whose model places its controls itself (twips, each
// control's geometry) and fits them to the window's size by rules of its
// own: the controls stand where the model puts them in an area that fills
// the window, and every change of the frame (size, place, minimised) is
// told to the model, the first as the window is shown.
class PlacedView : public FormView
{
public:
    using FrameListener = std::function<void(const FrameGeometry &)>;
    // `width` and `height`: the client area the window opens with, in twips.
    PlacedView(Form &form, int width, int height, FrameListener onFrame);

    // Makes the controls' widgets at their places; the most derived view
    // calls it once it is whole, since widgets may be its own (makeWidget).
    void place();

    // The frame as the rules read it.
    FrameGeometry frame() const;

protected:
    QSize openingSize() const override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void tell();

    const Form &m_model;
    int m_width;
    int m_height;
    QSize m_opening;
    FrameListener m_onFrame;
};

} // namespace br
