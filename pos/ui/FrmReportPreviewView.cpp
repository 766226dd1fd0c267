#include "tillui/FrmReportPreviewView.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace br {

namespace {

// Runs its callback whenever the widget it watches is resized.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QWidget *watched, std::function<void()> resized) : QObject(watched), m_resized(std::move(resized))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_resized();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_resized;
};

} // namespace

FrmReportPreviewView::FrmReportPreviewView(FrmReportPreview &model, QWidget *parent)
    : FormView(model, parent), m_model(model)
{
    model.onPageChanged = [this] {
        showPage();
        m_placeWanted = true;
        placePage();
    };
}

FrmReportPreviewView::~FrmReportPreviewView()
{
    m_model.onPageChanged = nullptr;
}

QSize FrmReportPreviewView::openingSize() const
{
    // Room for the page at its own size beside the scroll bar, with the
    // buttons below it; the screen's area bounds it.
    const QSize page = m_model.currentImage().size();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return FormView::openingSize().expandedTo(QSize(page.width() + bar + 48, page.height() + 96));
}

void FrmReportPreviewView::showSpecial(Control &control, QWidget *widget)
{
    if (&control != &m_model.imgPage || !widget)
        return;
    if (!m_pageArea) {
        // The nearest scroll area around the page is the page's own.
        for (QWidget *w = widget->parentWidget(); w && !m_pageArea; w = w->parentWidget())
            m_pageArea = qobject_cast<QScrollArea *>(w);
        if (m_pageArea) {
            new ResizeWatcher(m_pageArea, [this] { showPage(); });
            // A page turned to comes into sight at the end the model names
            // once the area has its new size, until the operator scrolls.
            QScrollBar *down = m_pageArea->verticalScrollBar();
            connect(down, &QScrollBar::rangeChanged, this, [this] { placePage(); });
            connect(down, &QScrollBar::actionTriggered, this, [this] { m_placeWanted = false; });
            // The page never takes the keys itself: they stay on a button,
            // where the operator sees them, and scroll the page from there.
            m_pageArea->setFocusPolicy(Qt::NoFocus);
        }
    }
    showPage();
}

bool FrmReportPreviewView::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own keys (the buttons' access letters, Escape) go first.
    if (FormView::eventFilter(watched, event))
        return true;
    if (event->type() != QEvent::KeyPress || !m_pageArea)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || owning(widget) != this)
        return false;
    // A key travels up the parents when a widget ignores it: see it once.
    QWidget *focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != this)
        return false;
    return scrollPage(*static_cast<QKeyEvent *>(event));
}

bool FrmReportPreviewView::scrollPage(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QScrollBar *down = m_pageArea->verticalScrollBar();
    QScrollBar *across = m_pageArea->horizontalScrollBar();
    // Left and Right move the caret in the page field.
    const bool inField = m_model.activeControl() == &m_model.tbPage;
    QScrollBar *bar = nullptr;
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    if (held == Qt::NoModifier) {
        switch (key.key()) {
        case Qt::Key_Up: bar = down, action = QAbstractSlider::SliderSingleStepSub; break;
        case Qt::Key_Down: bar = down, action = QAbstractSlider::SliderSingleStepAdd; break;
        case Qt::Key_PageUp: bar = down, action = QAbstractSlider::SliderPageStepSub; break;
        case Qt::Key_PageDown: bar = down, action = QAbstractSlider::SliderPageStepAdd; break;
        case Qt::Key_Left:
            if (!inField)
                bar = across, action = QAbstractSlider::SliderSingleStepSub;
            break;
        case Qt::Key_Right:
            if (!inField)
                bar = across, action = QAbstractSlider::SliderSingleStepAdd;
            break;
        default: break;
        }
    }
    // A page as wide as its area leaves Left and Right to the buttons.
    if (!bar || (bar == across && across->maximum() <= across->minimum()))
        return false;
    bar->triggerAction(action);
    return true;
}

void FrmReportPreviewView::placePage()
{
    if (!m_placeWanted || !m_pageArea)
        return;
    QScrollBar *down = m_pageArea->verticalScrollBar();
    if (m_model.shownFrom() == FrmReportPreview::PageEnd::Top) {
        down->setValue(down->minimum());
        return;
    }
    // The foot is where the print ends, zoomed as the page is shown: the
    // blank paper under a short page's last line stays out of sight.
    auto *label = qobject_cast<QLabel *>(widgetFor(m_model.imgPage));
    const QImage &page = m_model.currentImage();
    if (!label || !m_pageArea->widget() || page.isNull() || label->pixmap().isNull()
        || m_model.footRow() >= page.height()) {
        down->setValue(down->maximum());
        return;
    }
    const double zoom = double(label->pixmap().height()) / page.height();
    const int top = label->mapTo(m_pageArea->widget(), label->contentsRect().topLeft()).y();
    const int foot = top + int(std::ceil(m_model.footRow() * zoom));
    down->setValue(std::clamp(foot - m_pageArea->viewport()->height(), down->minimum(), down->maximum()));
}

void FrmReportPreviewView::showPage()
{
    auto *label = qobject_cast<QLabel *>(widgetFor(m_model.imgPage));
    if (!label)
        return;
    const QImage &page = m_model.currentImage();
    if (!m_pageArea || page.isNull()) {
        label->setPixmap(QPixmap::fromImage(page));
        return;
    }
    // The width the page has beside a vertical scroll bar, whether or not it
    // shows one, so the zoom does not change as the bar comes and goes.
    int width = m_pageArea->width() - 2 * m_pageArea->frameWidth() -
                style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (QLayout *layout = label->parentWidget() ? label->parentWidget()->layout() : nullptr) {
        const QMargins margins = layout->contentsMargins();
        width -= margins.left() + margins.right();
    }
    width = std::max(width, 1);
    label->setPixmap(QPixmap::fromImage(page.width() == width ? page
                                                               : page.scaledToWidth(width, Qt::SmoothTransformation)));
}

} // namespace br
