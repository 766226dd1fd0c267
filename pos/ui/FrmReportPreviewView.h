#pragma once

#include "ui/FormView.h"
#include "report/FrmReportPreview.h"

class QScrollArea;

namespace br {

// The report preview's view: the current page as a picture in a scrolling
// area, zoomed to the area's width, so a page is read without scrolling
// sideways on any screen; the window opens tall enough for a whole page
// where the screen allows.
class FrmReportPreviewView : public FormView
{
    Q_OBJECT

public:
    explicit FrmReportPreviewView(FrmReportPreview &model, QWidget *parent = nullptr);
    ~FrmReportPreviewView() override;

protected:
    QSize openingSize() const override;
    void showSpecial(Control &control, QWidget *widget) override;

private:
    void showPage();

    FrmReportPreview &m_model;
    QScrollArea *m_pageArea = nullptr;
};

} // namespace br
