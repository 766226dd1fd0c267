#pragma once

#include "ui/FormView.h"
#include "report/FrmReportPreview.h"

class QScrollArea;

namespace br {

// The report preview's view: the current page as a picture in a scrolling
// area, zoomed to the area's width, so a page is read without scrolling
// sideways on any screen; the window opens tall enough for a whole page
// where the screen allows. The keys stay with the buttons (or the page
// field), and the keys that move about a page scroll the page shown
// whichever of them has the keys: Up and Down a step, PgUp and PgDn a
// screen; Left and Right sideways when the page is wider than its area,
// else they move between the buttons (in the page field, its caret). A page
// turned to shows from the end the model names: its top, or the last
// page's foot, down to where its print ends. The page label takes the room the bar leaves (its text grows
// while a page is waited for) and never widens the window.
class FrmReportPreviewView : public FormView
{
    Q_OBJECT

public:
    explicit FrmReportPreviewView(FrmReportPreview &model, QWidget *parent = nullptr);
    ~FrmReportPreviewView() override;

protected:
    QSize openingSize() const override;
    void showSpecial(Control &control, QWidget *widget) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPage();
    // Scrolls the page turned to so that the end the model names shows.
    void placePage();
    // True when the key scrolled (or would scroll) the page area.
    bool scrollPage(const QKeyEvent &key);

    FrmReportPreview &m_model;
    QScrollArea *m_pageArea = nullptr;
    bool m_placeWanted = false; // until the operator scrolls the page
};

} // namespace br
