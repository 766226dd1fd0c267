#include "backoffice/FrmTimeChart.h"

#include "base/Helpers.h"
#include "core/GlobalState.h"
#include "print/PrintSystem.h"
#include "prompt/OperatorPrompt.h"

#include <algorithm>

namespace br {

TwipRect layOutTimeChart(const FrameGeometry &frame, TwipRect chart)
{
    if (frame.minimised)
        return chart;
    chart.width = std::max(frame.width - 100, 0);
    chart.height = std::max(frame.height - 500, 0);
    return chart;
}

FrmTimeChart::FrmTimeChart(HourChartKind kind)
    : Form(kind == HourChartKind::Amounts ? QStringLiteral("frmTimeChart") : QStringLiteral("frmTimeChart2"),
           QStringLiteral("BrastelPOS - Chart")),
      m_kind(kind)
{
    // The picker and the button stand over the chart's top left corner.
    Chart.setGeometry({0, 0, 9500, 5500});
    DTPicker1.setGeometry({120, 120, 1650, 330});
    btPrint.setGeometry({1860, 120, 1200, 330});
    DTPicker1.setTabIndex(0);
    btPrint.setTabIndex(1);
    // The chart edits nothing, so Escape leaves it.
    setEscapeCloses(true);
    connectHandlers();
}

void FrmTimeChart::Form_Load()
{
    const QDate today = GetToday().date();
    if (DTPicker1.value() == today)
        DrawChart();
    else
        DTPicker1.setValue(today); // draws through the change handler
}

void FrmTimeChart::DTPicker1_Change()
{
    DrawChart();
}

void FrmTimeChart::DrawChart()
{
    Chart.setData(hourChart(*gs().db, m_kind, DTPicker1.value()));
}

void FrmTimeChart::Form_Resize(const FrameGeometry &frame)
{
    m_frame = frame;
    const TwipRect now = Chart.geometry().value_or(TwipRect{});
    const TwipRect next = layOutTimeChart(frame, now);
    if (next != now)
        Chart.setGeometry(next);
}

void FrmTimeChart::btPrint_Click()
{
    DTPicker1.setVisible(false);
    btPrint.setVisible(false);
    // A maximised window is made normal by taking a size of its own.
    const FrameGeometry page{m_frame.left, m_frame.top, PageWidthTwips, PageHeightTwips / 2, false};
    setGeometry({page.left, page.top, page.width, page.height});
    Form_Resize(page);
    try {
        PrintSystem &system = printSystem();
        const QString printer = system.defaultPrinter();
        if (printer.isEmpty())
            throw PrintError(QStringLiteral("Ingen skriver er valgt, og utskriftssystemet har ingen standardskriver."));
        system.submit(printer, Chart.data().title, hourChartPdf(Chart.data(), *Chart.geometry()), DocumentFormat::Pdf,
                      1);
    } catch (const PrintError &e) {
        msgBox(e.description(), MsgIcon::Critical, gs().AppTitle);
    }
    DTPicker1.setVisible(true);
    btPrint.setVisible(true);
}

namespace {

void showTwin(HourChartKind kind)
{
    // One window of each twin for the program's life; showing it after it
    // was closed loads it afresh.
    static auto *amounts = new FrmTimeChart(HourChartKind::Amounts);
    static auto *lines = new FrmTimeChart(HourChartKind::Lines);
    (kind == HourChartKind::Amounts ? amounts : lines)->Show(false);
}

} // namespace

void ShowTimeChart()
{
    showTwin(HourChartKind::Amounts);
}

void ShowTimeChart2()
{
    showTwin(HourChartKind::Lines);
}

} // namespace br
