#include "tillui/FrmReportPreviewView.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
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
    model.onPageChanged = [this] { showPage(); };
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
        if (m_pageArea)
            new ResizeWatcher(m_pageArea, [this] { showPage(); });
    }
    showPage();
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
