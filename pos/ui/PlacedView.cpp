/*
 * Hosts controls at the positions their model gives them and reports the window's frame back to
 * that model. place builds the widgets once, and the size, move, show and state events then pass
 * through tell to the listener. Positions and sizes cross this border in twips, 15 to a pixel.
 */
#include "tillui/PlacedView.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>

namespace br {

PlacedView::PlacedView(Form &form, int width, int height, FrameListener onFrame)
    : FormView(form, FormView::dialogOwner()), m_model(form), m_width(width), m_height(height),
      m_opening(pixels(width), pixels(height)), m_onFrame(std::move(onFrame))
{
}

void PlacedView::place()
{
    std::vector<Place> places;
    for (Control *c : m_model.controls()) {
        // A control without a geometry gets no place in the table.
        if (const auto &g = c->geometry())
            places.push_back({c->objectName(), g->left, g->top, g->width, g->height});
    }
    placeControls(m_width, m_height, places);
    // The area follows the window; the model's rules keep the controls in it.
    if (auto *area = findChild<QWidget *>(QStringLiteral("designArea"))) {
        // A resizable scroll area still honours its widget's size limits, so they are lifted to
        // let the area follow the window.
        area->setMinimumSize(0, 0);
        area->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    scrollArea()->setWidgetResizable(true);
    scrollArea()->setFrameShape(QFrame::NoFrame);
    scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumSize(0, 0);
}

FrameGeometry PlacedView::frame() const
{
    const QRect f = frameGeometry();
    // Positions count from the window's own screen: x 1930 on a screen starting at 1920 gives 10 *
    // 15 = 150 twips.
    const QRect s = screen() ? screen()->geometry() : QRect();
    constexpr int twips = 15;
    return {(f.x() - s.x()) * twips, (f.y() - s.y()) * twips, f.width() * twips, f.height() * twips, isMinimized()};
}

QSize PlacedView::openingSize() const
{
    if (m_model.geometry())
        return FormView::openingSize();
    return m_opening;
}

void PlacedView::tell()
{
    // Resizes and moves before the window is shown are not told; showEvent sends the first frame.
    if (m_onFrame && isVisible())
        m_onFrame(frame());
}

void PlacedView::resizeEvent(QResizeEvent *event)
{
    FormView::resizeEvent(event);
    tell();
}

void PlacedView::moveEvent(QMoveEvent *event)
{
    FormView::moveEvent(event);
    tell();
}

void PlacedView::showEvent(QShowEvent *event)
{
    FormView::showEvent(event);
    tell();
}

void PlacedView::changeEvent(QEvent *event)
{
    FormView::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        tell();
}

} // namespace br
