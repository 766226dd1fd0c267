#include "report/FrmReportPreview.h"

#include <memory>

namespace br {

namespace {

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
    lblPage.setCaption(QStringLiteral("Side %1 av %2").arg(m_page + 1).arg(m_pageCount));
    cmdPrevious.setEnabled(m_page > 0);
    cmdNext.setEnabled(m_page + 1 < m_pageCount);
    if (onPageChanged)
        onPageChanged();
}

} // namespace br
