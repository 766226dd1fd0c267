#include "report/FrmReportPreview.h"

#include <QElapsedTimer>

#include <memory>

namespace br {

namespace {

// How long one slice of the layout may keep the window from the operator.
constexpr qint64 LayoutSliceMs = 20;

std::function<QImage(int)> drawnFrom(std::shared_ptr<const std::vector<QImage>> pages)
{
    return [pages = std::move(pages)](int page) {
        return page < int(pages->size()) ? pages->at(size_t(page)) : QImage();
    };
}

} // namespace

FrmReportPreview::FrmReportPreview(std::vector<QImage> pages, QString title)
    : FrmReportPreview(std::make_shared<const std::vector<QImage>>(std::move(pages)), std::move(title))
{
}

FrmReportPreview::FrmReportPreview(std::shared_ptr<const std::vector<QImage>> pages, QString title)
    : FrmReportPreview(int(pages->size()), drawnFrom(pages), std::move(title))
{
}

FrmReportPreview::FrmReportPreview(int pageCount, std::function<QImage(int page)> draw, QString title)
    : Form(QStringLiteral("frmReportPreview"), title.isEmpty() ? QStringLiteral("Forhåndsvisning") : title),
      m_pageCount(std::max(1, pageCount)), m_draw(std::move(draw))
{
    cmdPrevious.setTabIndex(0);
    cmdNext.setTabIndex(1);
    cmdPrint.setTabIndex(2);
    cmdClose.setTabIndex(3);
    setCancelButton(&cmdClose);
    setDefaultButton(&cmdClose);
    connectHandlers();
    showPage(0);
    // The keys start on Lukk, so a habitual Enter closes: printing is chosen.
    moveFocus(&cmdClose);
}

FrmReportPreview::FrmReportPreview(PagesInLayout pages, QString title)
    : FrmReportPreview(pages.count(), std::move(pages.draw), std::move(title))
{
    if (pages.complete())
        return;
    m_count = std::move(pages.count);
    m_complete = std::move(pages.complete);
    m_layOutMore = std::move(pages.layOutMore);
    showCount();
    m_layoutTimer.setInterval(0);
    QObject::connect(&m_layoutTimer, &QTimer::timeout, &m_layoutTimer, [this] { layOutSlice(); });
    m_layoutTimer.start();
}

void FrmReportPreview::layOutSlice()
{
    if (isUnloaded() || !m_layOutMore) {
        m_layoutTimer.stop();
        return;
    }
    try {
        QElapsedTimer slice;
        slice.start();
        do
            m_layOutMore();
        while (!m_complete() && slice.elapsed() < LayoutSliceMs);
    } catch (...) {
        // Nothing may leave the event loop: the failure waits for the
        // report's caller, who tells it once the window is closed.
        m_layoutError = std::current_exception();
        m_layOutMore = nullptr;
        m_layoutTimer.stop();
        unload();
        return;
    }
    m_pageCount = std::max(1, m_count());
    if (m_complete()) {
        m_layOutMore = nullptr;
        m_layoutTimer.stop();
    }
    showCount();
}

void FrmReportPreview::showCount()
{
    lblPage.setCaption(layoutComplete() ? QStringLiteral("Side %1 av %2").arg(m_page + 1).arg(m_pageCount)
                                        : QStringLiteral("Side %1").arg(m_page + 1));
    const bool previous = m_page > 0;
    const bool next = m_page + 1 < m_pageCount;
    // A paging button that goes grey with the keys on it hands them to Lukk,
    // never on along the tab order to Skriv ut.
    if ((activeControl() == &cmdPrevious && !previous) || (activeControl() == &cmdNext && !next))
        moveFocus(&cmdClose);
    cmdPrevious.setEnabled(previous);
    cmdNext.setEnabled(next);
}

void FrmReportPreview::cmdPrevious_Click()
{
    showPage(m_page - 1);
}

void FrmReportPreview::cmdNext_Click()
{
    showPage(m_page + 1);
}

void FrmReportPreview::cmdPrint_Click()
{
    if (print && !print())
        return;
    m_printed = true;
    unload();
}

void FrmReportPreview::cmdClose_Click()
{
    unload();
}

void FrmReportPreview::showPage(int page)
{
    m_page = std::clamp(page, 0, m_pageCount - 1);
    m_current = m_draw(m_page);
    showCount();
    if (onPageChanged)
        onPageChanged();
}

} // namespace br
