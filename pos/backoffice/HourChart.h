#pragma once

#include "form/Controls.h"

#include <QByteArray>
#include <QDate>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace br {

class Database;

// The twin charts of a day's sales by the hour: amounts (the sum and the
// average of the sold lines' amounts) or lines (their number, twice).
enum class HourChartKind { Amounts, Lines };

// One labelled row: the hour's first value (the average, or the number of
// lines) and its second (the sum, or the number again); empty for an hour
// without sales.
struct HourRow
{
    QString label;
    std::optional<double> first;
    std::optional<double> second;
};

struct HourChartData
{
    QString title;
    QString hourAxis;
    QString valueAxis;  // the second values' axis, on the left
    QString secondAxis; // the first values' axis, on the right
    std::vector<HourRow> rows;
};

// The chart of a day on the till's database: the product and return lines
// (TransType 1 and 2) of completed and credit sales (SalesType 1 and 2),
// settled or not, dated that day, by the hour of their sale's SalesTime
// (HHMM). The rows are " 1:00" to " 24:00", with " 0:00" before them when
// the day has sales in hour 0. A day on or before 1 January 2001 is asked
// for as 19000101, as the dates of the till are, and so has no sales. The
// title is the kind's head and the day in the Norwegian short form.
HourChartData hourChart(Database &db, HourChartKind kind, const QDate &day);

// Draws the chart into the area: the title, the two values of each hour as
// bars on their own axes, the hour labels and the axis titles.
void drawHourChart(QPainter &painter, const QRectF &area, const HourChartData &chart);

// The printed chart: one A4 page as the report pages are made, the chart in
// the rectangle (twips from the page's top left) that it fills in the window
// sized to the page's width and half its height.
QByteArray hourChartPdf(const HourChartData &chart, const TwipRect &where);
// A4 in twips: the printed window is this wide and half this high.
constexpr int PageWidthTwips = 11906;
constexpr int PageHeightTwips = 16838;

// The chart as a window's control: what it shows, redrawn on every change.
class HourChartControl : public Control
{
public:
    HourChartControl(Form *form, QString name) : Control(form, std::move(name)) {}

    const HourChartData &data() const { return m_data; }
    void setData(HourChartData data);

private:
    HourChartData m_data;
};

} // namespace br
