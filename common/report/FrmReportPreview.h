#pragma once

#include "form/Form.h"

#include <QImage>

#include <functional>
#include <vector>

namespace br {

// The report control's preview window: the report's pages one at a time,
// with buttons to page, to print and to close.
class FrmReportPreview : public Form
{
public:
    explicit FrmReportPreview(std::vector<QImage> pages, QString title = QString());

    BR_CONTROL(ImageControl, imgPage);
    BR_CONTROL(Label, lblPage);
    BR_CONTROL(CommandButton, cmdPrevious, "< &Forrige");
    BR_CONTROL(CommandButton, cmdNext, "&Neste >");
    BR_CONTROL(CommandButton, cmdPrint, "&Skriv ut");
    BR_CONTROL(CommandButton, cmdClose, "&Lukk");

    const std::vector<QImage> &pages() const { return m_pages; }
    int currentPage() const { return m_page; } // from 0
    const QImage &currentImage() const { return m_pages.at(size_t(m_page)); }
    void showPage(int page);
    // The view redraws the page when it changes.
    std::function<void()> onPageChanged;
    // Prints the report; set by the report control.
    std::function<void()> print;
    bool printed() const { return m_printed; }

    BR_HANDLER(cmdPrevious_Click);
    BR_HANDLER(cmdNext_Click);
    // Prints, then closes the window.
    BR_HANDLER(cmdPrint_Click);
    BR_HANDLER(cmdClose_Click);

private:
    std::vector<QImage> m_pages;
    int m_page = 0;
    bool m_printed = false;
};

} // namespace br
