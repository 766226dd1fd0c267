#include "report/FrmReportPreview.h"

namespace br {

FrmReportPreview::FrmReportPreview(std::vector<QImage> pages, QString title)
    : Form(QStringLiteral("frmReportPreview"), title.isEmpty() ? QStringLiteral("Forhåndsvisning") : title),
      m_pages(std::move(pages))
{
    if (m_pages.empty())
        m_pages.push_back(QImage());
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
    if (print)
        print();
    m_printed = true;
    unload();
}

void FrmReportPreview::cmdClose_Click()
{
    unload();
}

void FrmReportPreview::showPage(int page)
{
    m_page = std::clamp(page, 0, int(m_pages.size()) - 1);
    lblPage.setCaption(QStringLiteral("Side %1 av %2").arg(m_page + 1).arg(m_pages.size()));
    cmdPrevious.setEnabled(m_page > 0);
    cmdNext.setEnabled(m_page + 1 < int(m_pages.size()));
    if (onPageChanged)
        onPageChanged();
}

} // namespace br
