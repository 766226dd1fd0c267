#pragma once

#include "form/Form.h"

#include <QImage>
#include <QTimer>

#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace br {

// The report control's preview window: the report's pages one at a time,
// with buttons to page, to print and to close. It opens with the keys on
// Lukk, the default and cancel button, so Enter and Escape close it and a
// print is always the operator's choice of Skriv ut.
//
// Wherever the keys are, Home (or Ctrl+Home) shows the first page from its
// top and End (or Ctrl+End) the last page from its foot, where the report
// ends: its last printed line, not the blank paper below a short page. "Gå til side" takes a page number: Enter there shows that page from
// its top, a number past the last page the last page and 0 the first; the
// field then holds the page reached, selected, so the next number replaces
// it. While the field has the keys no button is Enter's. While pages are
// still being laid out, a page asked for that is not laid out yet (the last
// one, above all) is shown as soon as it is, the label telling the wait;
// any other page move takes its place.
class FrmReportPreview : public Form
{
public:
    explicit FrmReportPreview(std::vector<QImage> pages, QString title = QString());
    // Pages drawn when they are shown: only the current one is held.
    FrmReportPreview(int pageCount, std::function<QImage(int page)> draw, QString title = QString());

    // A report still being laid out: the pages there are so far, whether
    // that is all of them, and a step that lays out at least one more.
    struct PagesInLayout
    {
        std::function<QImage(int page)> draw;
        std::function<int()> count;
        std::function<bool()> complete;
        std::function<void()> layOutMore;
    };
    // Shows the first page at once and lays out the rest on the event loop,
    // a slice of a few milliseconds at a time, so the window answers the
    // operator meanwhile; the page count is shown once it is known. Closing
    // the window stops the layout. A step that fails stops it too and closes
    // the window; layoutError() then holds the failure for the caller.
    FrmReportPreview(PagesInLayout pages, QString title = QString());

    BR_CONTROL(ImageControl, imgPage);
    BR_CONTROL(Label, lblPage);
    BR_CONTROL(CommandButton, cmdPrevious, "< &Forrige");
    BR_CONTROL(CommandButton, cmdNext, "&Neste >");
    BR_CONTROL(Label, lblGoToPage, "&Gå til side:");
    BR_CONTROL(TextBox, tbPage);
    BR_CONTROL(CommandButton, cmdPrint, "&Skriv ut");
    BR_CONTROL(CommandButton, cmdClose, "&Lukk");

    // The pages laid out so far: every page once layoutComplete().
    int pageCount() const { return m_pageCount; }
    bool layoutComplete() const { return !m_layOutMore; }
    std::exception_ptr layoutError() const { return m_layoutError; }
    QImage page(int index) const { return m_draw(index); }
    int currentPage() const { return m_page; } // from 0
    const QImage &currentImage() const { return m_current; }
    // Which end of the page shown the view brings into sight.
    enum class PageEnd { Top, Foot };
    PageEnd shownFrom() const { return m_from; }
    // Where the page shown from its foot ends, in the page's own pixel rows:
    // below its last printed row as much paper as the page leaves above its
    // first, so a short page ends at its last line as its top begins at its
    // first; the page's height when nothing on it is printed.
    int footRow() const { return m_footRow; }
    // Shows a page laid out (clamped to those there are).
    void showPage(int page, PageEnd from = PageEnd::Top);
    void showFirstPage();
    // The last page once it is laid out: at once when the layout is done.
    void showLastPage();
    // A page by its number (from 1), once it is laid out; past the last
    // page the last one.
    void goToPage(int number);
    // The page the preview waits for, from 0 (LastPage for the last);
    // NoPageWanted when it waits for none.
    static constexpr int NoPageWanted = -1;
    static constexpr int LastPage = std::numeric_limits<int>::max();
    int wantedPage() const { return m_wanted; }
    // The view redraws the page when it changes.
    std::function<void()> onPageChanged;
    // Prints the report and tells whether it went; set by the report control,
    // which tells a failure itself.
    std::function<bool()> print;
    bool printed() const { return m_printed; }

    BR_HANDLER(cmdPrevious_Click);
    BR_HANDLER(cmdNext_Click);
    // Prints, then closes the window; a print that failed leaves it open.
    BR_HANDLER(cmdPrint_Click);
    BR_HANDLER(cmdClose_Click);

    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override;
    void Form_KeyPress(qint16 &KeyAscii) override;

protected:
    bool hasKeyRule(int keyCode, int shift) const override;

private:
    FrmReportPreview(std::shared_ptr<const std::vector<QImage>> pages, QString title);
    // One slice of the layout on the event loop.
    void layOutSlice();
    void showCount();
    // Shows the page waited for once it is laid out; false while it waits.
    bool showWantedPage();
    void goToTypedPage();
    // The field holds a page number, selected, so the next one replaces it.
    void offerInField(int number);

    int m_pageCount = 1;
    std::function<int()> m_count;
    std::function<bool()> m_complete;
    std::function<void()> m_layOutMore; // none once every page is laid out
    std::exception_ptr m_layoutError;
    QTimer m_layoutTimer;
    std::function<QImage(int)> m_draw;
    QImage m_current;
    int m_page = 0;
    PageEnd m_from = PageEnd::Top;
    int m_footRow = 0;
    int m_wanted = NoPageWanted;
    bool m_wantedTyped = false; // by the page field
    bool m_printed = false;
};

} // namespace br
