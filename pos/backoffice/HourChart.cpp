/*
 * Turns one day's sale lines into an hourly chart with two bars for each hour, and paints it on
 * whatever device a QPainter is given. The day is read with one grouped query into a row for each
 * hour, and the drawing works from those rows alone, without touching the database again. The time
 * chart form hands the result to the control, then passes the control's own data to the PDF
 * function when printing, so the printout shows the same figures as the window without a second
 * query.
 */
#include "backoffice/HourChart.h"

#include "base/Helpers.h"
#include "db/Database.h"
#include "db/Recordset.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace br {

namespace {

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Hours from the sale's four-digit time; the lines that count are joined to
// their sale here, in SQL, with the day bound.
QString query(HourChartKind kind)
{
    // Both kinds return two value columns after the hour, so the reading loop needs no case of its
    // own. Amounts give the sum and the mean per sale line; the other kind selects the same count
    // twice, which makes its two bars stand for equal values.
    const QString values = kind == HourChartKind::Amounts
                               ? QStringLiteral("sum(SalesLines.Amount), avg(SalesLines.Amount)")
                               : QStringLiteral("count(SalesLines.ID), count(SalesLines.ID)");
    return QStringLiteral("SELECT CAST(Sales.SalesTime AS INTEGER) / 100, %1 FROM SalesLines, Sales "
                          "WHERE SalesLines.SalesDate = ? AND SalesLines.SalesID = Sales.ID "
                          "AND Sales.SalesType > 0 AND Sales.SalesType < 3 "
                          "AND (SalesLines.TransType = 1 OR SalesLines.TransType = 2) "
                          "AND Sales.SalesTime IS NOT NULL GROUP BY 1")
        .arg(values);
}

double niceCeiling(double value)
{
    // Zero and below have no usable logarithm, and the result is later a divisor for the bar
    // heights, so an empty day gets an axis of 1.
    if (value <= 0)
        return 1;
    // The power of ten at or below the value: 230 gives 100, the factors 1 and 2 fall short and
    // 2.5 gives 250; 730 passes over 500 and ends at 1000.
    const double step = std::pow(10.0, std::floor(std::log10(value)));
    for (double f : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (f * step >= value)
            return f * step;
    return 10 * step;
}

QString axisNumber(double v)
{
    // Whole numbers get no decimals, others one, with a decimal comma: 50 stays "50" and 0.2
    // becomes "0,2".
    return QString::number(v, 'f', v == std::floor(v) ? 0 : 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

HourChartData hourChart(Database &db, HourChartKind kind, const QDate &day)
{
    HourChartData chart;
    const bool amounts = kind == HourChartKind::Amounts;
    chart.title = (amounts ? text("Timesalg og gj.snitt pr. time for ") : text("Antall kunder pr. time for "))
                  + day.toString(QStringLiteral("dd.MM.yyyy"));
    chart.hourAxis = text("Timer");
    chart.valueAxis = amounts ? text("Kroner") : text("Antall");
    chart.secondAxis = text("Gjennomsnitt");
    // Hours without sales keep empty values, which draw no bar.
    for (int h = 1; h <= 24; ++h)
        chart.rows.push_back({QStringLiteral(" %1:00").arg(h), std::nullopt, std::nullopt});

    const qint32 ymd = DateToYMD(QDateTime(day, QTime(0, 0)));
    auto rs = db.OpenRecordset(query(kind), {Value(qint64(ymd))}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        const qint64 hour = rs->value(0).toInteger();
        // Keeps the index below within the rows; an hour of 25 is dropped.
        if (hour < 0 || hour > 24)
            continue;
        // The midnight row is added only when the day has sales in hour 0. The query sets no
        // order, so this may happen after other rows are filled; they move along with their
        // labels.
        if (hour == 0 && chart.rows.front().label != QStringLiteral(" 0:00"))
            chart.rows.insert(chart.rows.begin(), {QStringLiteral(" 0:00"), std::nullopt, std::nullopt});
        // With 24 rows the first is 1:00, so hour 14 is at index 13; once 0:00 stands in front
        // there are 25 and hour 14 is at index 14.
        HourRow &row = chart.rows[std::size_t(chart.rows.size() == 25 ? hour : hour - 1)];
        // The columns cross over here: "first" takes the mean and "second" the sum. The drawing
        // relies on it, scaling "second" on the left axis and "first" on the right.
        row.first = rs->value(2).toDouble();
        row.second = rs->value(1).toDouble();
    }
    return chart;
}

void drawHourChart(QPainter &painter, const QRectF &area, const HourChartData &chart)
{
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSizeF(8);
    QFont titleFont = font;
    titleFont.setPointSizeF(11);
    titleFont.setBold(true);
    painter.setFont(font);
    // Measured for the painter's own device, so the layout, which is built from the line height,
    // fits both a screen and a PDF at another resolution.
    const QFontMetricsF fm(font, painter.device());
    const QFontMetricsF tm(titleFont, painter.device());
    const double line = fm.height();
    const double margin = line;

    const QRectF titleRect(area.left(), area.top() + margin / 2, area.width(), tm.height());
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(titleRect, Qt::AlignCenter, chart.title);
    painter.setFont(font);

    const QColor sumColour(0x2f, 0x5f, 0x9f);
    const QColor avgColour(0xe0, 0x8a, 0x2c);
    // The legend under the title.
    const double legendTop = titleRect.bottom() + line / 2;
    const QString names[2] = {chart.valueAxis, chart.secondAxis};
    const QColor colours[2] = {sumColour, avgColour};
    double legendWidth = 0;
    for (const QString &n : names)
        legendWidth += line * 1.5 + fm.horizontalAdvance(n) + line;
    double x = area.center().x() - legendWidth / 2;
    for (int i = 0; i < 2; ++i) {
        painter.fillRect(QRectF(x, legendTop + line * 0.2, line * 0.9, line * 0.6), colours[i]);
        x += line * 1.5;
        painter.drawText(QPointF(x, legendTop + fm.ascent()), names[i]);
        x += fm.horizontalAdvance(names[i]) + line;
    }

    double maxSecond = 0;
    double maxFirst = 0;
    for (const HourRow &r : chart.rows) {
        maxSecond = std::max(maxSecond, r.second.value_or(0));
        maxFirst = std::max(maxFirst, r.first.value_or(0));
    }
    // Each series has its own scale, so bars of equal height in the two colours need not mean
    // equal values.
    const double leftTop = niceCeiling(maxSecond);
    const double rightTop = niceCeiling(maxFirst);
    const double numberWidth = std::max(fm.horizontalAdvance(axisNumber(leftTop)),
                                        fm.horizontalAdvance(axisNumber(rightTop)));
    // Leaves room on both sides for the wider of the two top numbers, and three lines below for
    // the hour labels and the axis title.
    const QRectF plot(area.left() + margin * 2 + numberWidth, legendTop + line * 2,
                      area.width() - margin * 4 - numberWidth * 2,
                      area.bottom() - legendTop - line * 2 - line * 3 - margin / 2);
    if (plot.width() <= 0 || plot.height() <= 0) {
        // Too small for a plot: the title and legend stay, and the saved painter state must still
        // be restored before leaving.
        painter.restore();
        return;
    }

    const int ticks = 5;
    QPen grid(QColor(0xd8, 0xd8, 0xd8));
    grid.setCosmetic(true);
    QPen axis(Qt::black);
    axis.setCosmetic(true);
    for (int t = 0; t <= ticks; ++t) {
        const double y = plot.bottom() - plot.height() * t / ticks;
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        const QString l = axisNumber(leftTop * t / ticks);
        const QString r = axisNumber(rightTop * t / ticks);
        painter.drawText(QPointF(plot.left() - line / 3 - fm.horizontalAdvance(l), y + fm.ascent() / 2 - 1), l);
        painter.drawText(QPointF(plot.right() + line / 3, y + fm.ascent() / 2 - 1), r);
    }

    const int n = int(chart.rows.size());
    // The divisor is at least 1 because a chart may have no rows.
    const double slot = plot.width() / std::max(n, 1);
    // Two bars of 0.36 and a gap of 0.14 on each side fill the slot exactly.
    const double bar = slot * 0.36;
    // When a slot is too narrow for "24:00" and a little space, only every other hour is labelled.
    const int every = slot < fm.horizontalAdvance(QStringLiteral("24:00")) + line / 4 ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        const HourRow &r = chart.rows[std::size_t(i)];
        const double x0 = plot.left() + slot * i + slot * 0.14;
        if (r.second) {
            const double h = plot.height() * *r.second / leftTop;
            painter.fillRect(QRectF(x0, plot.bottom() - h, bar, h), sumColour);
        }
        if (r.first) {
            const double h = plot.height() * *r.first / rightTop;
            painter.fillRect(QRectF(x0 + bar, plot.bottom() - h, bar, h), avgColour);
        }
        if (i % every == 0) {
            painter.setPen(Qt::black);
            const QString label = r.label.trimmed();
            // Three slots wide and centred on the bar pair's slot, so a label may be wider than
            // its slot.
            painter.drawText(QRectF(plot.left() + slot * i - slot, plot.bottom() + line / 4, slot * 3, line),
                             Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
    painter.setPen(axis);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomRight(), plot.topRight());

    painter.setPen(Qt::black);
    painter.drawText(QRectF(plot.left(), plot.bottom() + line * 1.4, plot.width(), line), Qt::AlignCenter,
                     chart.hourAxis);
    painter.drawText(QPointF(plot.left() - numberWidth - line / 3, plot.top() - line / 2), chart.valueAxis);
    painter.drawText(QPointF(plot.right() + numberWidth + line / 3 - fm.horizontalAdvance(chart.secondAxis),
                             plot.top() - line / 2),
                     chart.secondAxis);
    painter.restore();
}

QByteArray hourChartPdf(const HourChartData &chart, const TwipRect &where)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // This block ends before the bytes are returned: the painter goes first, then the writer,
        // which completes the PDF in the buffer.
        QPdfWriter writer(&buffer);
        // One unit per twip.
        writer.setResolution(1440);
        writer.setTitle(chart.title);
        writer.setCreator(QStringLiteral("BrastelPOS"));
        // Page size and margins are set before the painter starts the first page; with no margins,
        // the chart's position counts from the paper's corner.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        drawHourChart(painter, QRectF(where.left, where.top, where.width, where.height), chart);
    }
    return pdf;
}

void HourChartControl::setData(HourChartData data)
{
    m_data = std::move(data);
    // Called after the new data is in place, so that whatever it sets off finds the new chart.
    changed();
}

} // namespace br
