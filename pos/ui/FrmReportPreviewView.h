#pragma once

#include "ui/FormView.h"
#include "report/FrmReportPreview.h"

namespace br {

// The report preview's view: the current page as a picture in a scrolling area.
class FrmReportPreviewView : public FormView
{
    Q_OBJECT

public:
    explicit FrmReportPreviewView(FrmReportPreview &model, QWidget *parent = nullptr);
    ~FrmReportPreviewView() override;

protected:
    void showSpecial(Control &control, QWidget *widget) override;

private:
    FrmReportPreview &m_model;
};

} // namespace br
