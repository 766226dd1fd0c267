#pragma once

#include "backoffice/FrameGeometry.h"
#include "backoffice/HourChart.h"
#include "form/Form.h"

namespace br {

// The chart's place for a frame: the window less 100 wide and less 500 high,
// at its own left and top; minimised, as it was; never below 0.
TwipRect layOutTimeChart(const FrameGeometry &frame, TwipRect chart);

// "BrastelPOS - Chart": a day's sales by the hour, in one of the twins
// (frmTimeChart the amounts, frmTimeChart2 the lines). It opens on today
// and draws anew for each day picked, on the till's own database. "&Skriv
// ut" sizes the window to the page's width and half its height and prints
// the chart without the picker and the button on the default printer.
class FrmTimeChart : public Form
{
public:
    explicit FrmTimeChart(HourChartKind kind);

    BR_CONTROL(DatePicker, DTPicker1);
    BR_CONTROL(CommandButton, btPrint, "&Skriv ut");
    BR_CONTROL(HourChartControl, Chart);

    HourChartKind kind() const { return m_kind; }

    void DrawChart();
    void Form_Load() override;
    // The view tells each change of the window's size.
    void Form_Resize(const FrameGeometry &frame);
    BR_HANDLER(DTPicker1_Change);
    BR_HANDLER(btPrint_Click);

private:
    HourChartKind m_kind;
    FrameGeometry m_frame;
};

// Open the twins, not modal; one that is open comes forward as it stands.
void ShowTimeChart();
void ShowTimeChart2();

} // namespace br
