#pragma once

#include "Controls.h"

#include <QDate>

#include <functional>

namespace br {

// A month calendar that selects a range of days. A click selects the day
// clicked; a click with Shift held extends the selection from the day of the
// last plain click (the anchor), at most MaxSelCount days long.
class MonthView : public Control
{
public:
    MonthView(Form *form, QString name);

    // The current day: the day last clicked or set.
    const QDate &value() const { return m_value; }
    void setValue(const QDate &day);

    const QDate &selStart() const { return m_selStart; }
    const QDate &selEnd() const { return m_selEnd; }
    // The window's own code sets the range as it stands: the earlier day
    // first whatever the order given, and not cut to MaxSelCount.
    void setSelection(const QDate &first, const QDate &last);

    // The longest selection a click may make, in days (at least 1).
    int maxSelCount() const { return m_maxSelCount; }
    void setMaxSelCount(int days);

    // The operator's click on a day; runs the date-click handler with the day.
    void clickDate(const QDate &day, bool extend = false);
    std::function<void(const QDate &day)> onDateClick;

private:
    QDate m_value;
    QDate m_selStart;
    QDate m_selEnd;
    int m_maxSelCount = 7;
};

// A progress bar that the window's own code moves.
class ProgressBarControl : public Control
{
public:
    ProgressBarControl(Form *form, QString name);

    int min() const { return m_min; }
    int max() const { return m_max; }
    int value() const { return m_value; }
    void setRange(int min, int max);
    // Kept within the range.
    void setValue(int value);

private:
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
};

} // namespace br
