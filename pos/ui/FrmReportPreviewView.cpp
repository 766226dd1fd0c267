#include "tillui/FrmReportPreviewView.h"

#include <QLabel>
#include <QPixmap>

namespace br {

FrmReportPreviewView::FrmReportPreviewView(FrmReportPreview &model, QWidget *parent)
    : FormView(model, parent), m_model(model)
{
    model.onPageChanged = [this] { showSpecial(m_model.imgPage, widgetFor(m_model.imgPage)); };
}

FrmReportPreviewView::~FrmReportPreviewView()
{
    m_model.onPageChanged = nullptr;
}

void FrmReportPreviewView::showSpecial(Control &control, QWidget *widget)
{
    if (&control != &m_model.imgPage)
        return;
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setPixmap(QPixmap::fromImage(m_model.currentImage()));
}

} // namespace br
