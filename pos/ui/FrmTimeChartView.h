#pragma once

#include "backoffice/FrmTimeChart.h"
#include "tillui/PlacedView.h"

namespace br {

// The chart windows' view: the chart drawn by the model's drawing over the
// whole window, the picker and the button over its top left corner.
class FrmTimeChartView : public PlacedView
{
public:
    explicit FrmTimeChartView(FrmTimeChart &model);

protected:
    QWidget *makeWidget(Control &control, QWidget *parent) override;
    void showSpecial(Control &control, QWidget *widget) override;

private:
    FrmTimeChart &m_model;
};

} // namespace br
