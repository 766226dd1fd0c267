/*
 * Holds the state of two window controls, a month calendar and a progress bar, and calls changed()
 * when a new state is stored. In the calendar m_value is the anchor: a plain click moves it, while
 * an extending click moves only the range around it. setValue leaves the range alone and
 * setSelection leaves the anchor alone.
 */
#include "DayEndControls.h"

#include <algorithm>
#include <utility>

namespace br {

MonthView::MonthView(Form *form, QString name) : Control(form, std::move(name))
{
}

void MonthView::setValue(const QDate &day)
{
    if (day == m_value)
        return;
    m_value = day;
    changed();
}

void MonthView::setSelection(const QDate &first, const QDate &last)
{
    m_selStart = std::min(first, last);
    m_selEnd = std::max(first, last);
    changed();
}

void MonthView::setMaxSelCount(int days)
{
    m_maxSelCount = std::max(1, days);
    changed();
}

void MonthView::clickDate(const QDate &day, bool extend)
{
    if (!day.isValid() || !visible() || !enabled())
        return;
    if (extend && m_value.isValid()) {
        // With 7 days at most and the anchor on the 10th, an extending click on the 20th gives 10
        // to 16.
        const qint64 reach = m_maxSelCount - 1;
        const QDate limited = day < m_value ? std::max(day, m_value.addDays(-reach))
                                            : std::min(day, m_value.addDays(reach));
        m_selStart = std::min(m_value, limited);
        m_selEnd = std::max(m_value, limited);
    } else {
        m_value = day;
        m_selStart = m_selEnd = day;
    }
    changed();
    if (onDateClick)
        onDateClick(day);
}

ProgressBarControl::ProgressBarControl(Form *form, QString name) : Control(form, std::move(name))
{
}

void ProgressBarControl::setRange(int min, int max)
{
    m_min = min;
    m_max = std::max(min, max);
    // A value of 80 becomes 50 when the range shrinks to 0 to 50.
    m_value = std::clamp(m_value, m_min, m_max);
    changed();
}

void ProgressBarControl::setValue(int value)
{
    value = std::clamp(value, m_min, m_max);
    if (value == m_value)
        return;
    m_value = value;
    changed();
}

} // namespace br
