/*
 * Shows an hour chart as a widget that paints straight from the model's chart control, so no copy
 * of the data is kept here. A model change reaches showSpecial, which only asks for a repaint.
 */
#include "tillui/FrmTimeChartView.h"

#include <QPainter>

namespace br {

namespace {

class HourChartWidget : public QWidget
{
public:
    HourChartWidget(const HourChartControl &chart, QWidget *parent) : QWidget(parent), m_chart(chart) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawHourChart(painter, QRectF(rect()), m_chart.data());
    }

private:
    const HourChartControl &m_chart;
};

} // namespace

FrmTimeChartView::FrmTimeChartView(FrmTimeChart &model)
    : PlacedView(model, 9600, 6000, [&model](const FrameGeometry &frame) { model.Form_Resize(frame); }),
      m_model(model)
{
    // Builds the widgets through the virtual makeWidget, which reads m_model, so it waits until
    // the base and members are set.
    place();
    if (QWidget *chart = widgetFor(model.Chart))
        chart->lower();
}

QWidget *FrmTimeChartView::makeWidget(Control &control, QWidget *parent)
{
    if (&control == &m_model.Chart)
        return new HourChartWidget(m_model.Chart, parent);
    return nullptr;
}

void FrmTimeChartView::showSpecial(Control &control, QWidget *widget)
{
    if (&control == &m_model.Chart)
        widget->update();
}

} // namespace br
