#include "report/FrmReportPreview.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace br {

namespace {

// How long one slice of the layout may keep the window from the operator.
constexpr qint64 LayoutSliceMs = 20;

constexpr int KeyEnd = 35;
constexpr int KeyHome = 36;

std::function<QImage(int)> drawnFrom(std::shared_ptr<const std::vector<QImage>> pages)
{
    return [pages = std::move(pages)](int page) {
        return page < int(pages->size()) ? pages->at(size_t(page)) : QImage();
    };
}

// See FrmReportPreview::footRow(): the paper is white, and whatever is not
// is print.
int footRowOf(const QImage &page)
{
    const QImage rgb = page.format() == QImage::Format_RGB32 || page.format() == QImage::Format_ARGB32
                           ? page
                           : page.convertToFormat(QImage::Format_RGB32);
    const auto printed = [&rgb](int y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        return std::any_of(line, line + rgb.width(), [](QRgb px) { return (px & 0xFFFFFFu) != 0xFFFFFFu; });
    };
    int last = rgb.height() - 1;
    while (last >= 0 && !printed(last))
        --last;
    if (last < 0)
        return rgb.height();
    int first = 0;
    while (!printed(first))
        ++first;
    return std::min(rgb.height(), last + 1 + first);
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
    lblGoToPage.setTabIndex(2);
    tbPage.setTabIndex(3);
    cmdPrint.setTabIndex(4);
    cmdClose.setTabIndex(5);
    tbPage.setMaxLength(6);
    tbPage.setAlignment(Align::Right);
    setCancelButton(&cmdClose);
    setDefaultButton(&cmdClose);
    setKeyPreview(true);
    // Enter in the page field goes to the page, so no button is framed as
    // Enter's while the field has the keys. Told before the view's own
    // listener, which frames the default button.
    addFocusListener([this] { setDefaultButton(activeControl() == &tbPage ? nullptr : &cmdClose); });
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
    if (!showWantedPage())
        showCount();
}

bool FrmReportPreview::showWantedPage()
{
    if (m_wanted == NoPageWanted)
        return false;
    const bool last = m_wanted == LastPage;
    if (!layoutComplete() && (last || m_wanted >= m_pageCount))
        return false;
    // A number past the last page, typed while the pages were being laid
    // out, gives way to the number of the last page, unless the operator
    // has begun another meanwhile.
    const bool typed = m_wantedTyped && !last && tbPage.text() == QString::number(m_wanted + 1);
    showPage(last ? m_pageCount - 1 : m_wanted, last ? PageEnd::Foot : PageEnd::Top);
    if (typed)
        offerInField(m_page + 1);
    return true;
}

void FrmReportPreview::showCount()
{
    QString caption;
    if (layoutComplete())
        caption = QStringLiteral("Side %1 av %2").arg(m_page + 1).arg(m_pageCount);
    else if (m_wanted == LastPage)
        caption = QStringLiteral("Side %1 – går til siste side (%2 sider så langt)").arg(m_page + 1).arg(m_pageCount);
    else if (m_wanted != NoPageWanted)
        caption = QStringLiteral("Side %1 – går til side %2 (%3 sider så langt)")
                      .arg(m_page + 1)
                      .arg(m_wanted + 1)
                      .arg(m_pageCount);
    else
        caption = QStringLiteral("Side %1").arg(m_page + 1);
    lblPage.setCaption(caption);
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

void FrmReportPreview::showFirstPage()
{
    showPage(0);
}

void FrmReportPreview::showLastPage()
{
    if (layoutComplete()) {
        showPage(m_pageCount - 1, PageEnd::Foot);
        return;
    }
    m_wanted = LastPage;
    m_wantedTyped = false;
    showCount();
}

void FrmReportPreview::goToPage(int number)
{
    const int index = std::max(number, 1) - 1;
    if (index < m_pageCount || layoutComplete()) {
        showPage(index);
        return;
    }
    m_wanted = index;
    m_wantedTyped = false;
    showCount();
}

void FrmReportPreview::goToTypedPage()
{
    bool isNumber = false;
    const int number = tbPage.text().trimmed().toInt(&isNumber);
    if (!isNumber) {
        // Nothing to go by: the field stays as it is, ready for a number.
        tbPage.setSelection(0, int(tbPage.text().size()));
        return;
    }
    goToPage(number);
    if (m_wanted == NoPageWanted) {
        offerInField(m_page + 1);
    } else {
        m_wantedTyped = true;
        offerInField(number);
    }
}

void FrmReportPreview::offerInField(int number)
{
    tbPage.setText(QString::number(number));
    tbPage.setSelection(0, int(tbPage.text().size()));
}

bool FrmReportPreview::hasKeyRule(int keyCode, int shift) const
{
    return (keyCode == KeyHome || keyCode == KeyEnd) && (shift == 0 || shift == vbCtrlMask);
}

void FrmReportPreview::Form_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    if (!hasKeyRule(KeyCode, Shift))
        return;
    if (KeyCode == KeyHome)
        showFirstPage();
    else
        showLastPage();
    KeyCode = 0;
}

void FrmReportPreview::Form_KeyPress(qint16 &KeyAscii)
{
    if (activeControl() != &tbPage)
        return;
    if (KeyAscii == vbKeyReturn) {
        goToTypedPage();
        KeyAscii = 0;
    } else if (KeyAscii >= 32 && (KeyAscii < '0' || KeyAscii > '9')) {
        // The field takes page numbers only.
        KeyAscii = 0;
    }
}

void FrmReportPreview::showPage(int page, PageEnd from)
{
    m_wanted = NoPageWanted;
    m_wantedTyped = false;
    m_page = std::clamp(page, 0, m_pageCount - 1);
    m_from = from;
    m_current = m_draw(m_page);
    m_footRow = from == PageEnd::Foot ? footRowOf(m_current) : m_current.height();
    showCount();
    if (onPageChanged)
        onPageChanged();
}

} // namespace br
