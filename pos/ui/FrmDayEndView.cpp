/*
 * Shows the day-end model on its widgets and sends calendar clicks back to it. showSpecial handles
 * the calendar and the progress bar; the first showing of the calendar connects its signals, and
 * each showing repaints the range through showCalendar.
 */
#include "FrmDayEndView.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLocale>
#include <QProgressBar>
#include <QTextCharFormat>

namespace br {

FrmDayEndView::FrmDayEndView(FrmDayEnd &model, QWidget *parent) : FormView(model, parent), m_model(model)
{
}

void FrmDayEndView::showSpecial(Control &control, QWidget *widget)
{
    if (&control == &m_model.Calendar) {
        auto *calendar = qobject_cast<QCalendarWidget *>(widget);
        if (!calendar)
            return;
        // The widget is bound on the first showing; the clicks go to the model.
        if (!m_calendar) {
            m_calendar = calendar;
            calendar->setGridVisible(true);
            calendar->setLocale(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
            calendar->setFirstDayOfWeek(Qt::Monday);
            const auto click = [this](const QDate &day) {
                // The signal carries only the date, so Shift is read at the moment of the click.
                m_model.Calendar.clickDate(day, QApplication::keyboardModifiers() & Qt::ShiftModifier);
            };
            connect(calendar, &QCalendarWidget::clicked, this, click);
            connect(calendar, &QCalendarWidget::activated, this, click);
        }
        showCalendar(calendar);
    } else if (&control == &m_model.ProgressBar) {
        if (auto *bar = qobject_cast<QProgressBar *>(widget)) {
            bar->setTextVisible(false);
            // The range goes first, because QProgressBar ignores a value outside its current
            // range.
            bar->setRange(m_model.ProgressBar.min(), m_model.ProgressBar.max());
            bar->setValue(m_model.ProgressBar.value());
        }
    }
}

// The selected days are shaded; the widget's own selection is the last of them.
void FrmDayEndView::showCalendar(QCalendarWidget *calendar)
{
    const MonthView &model = m_model.Calendar;
    // The previous range is cleared before the new one is shaded: going from days 1-5 to 3-4 would
    // otherwise leave 1, 2 and 5 shaded.
    if (m_shownStart.isValid())
        for (QDate d = m_shownStart; d <= m_shownEnd; d = d.addDays(1))
            calendar->setDateTextFormat(d, QTextCharFormat());
    m_shownStart = model.selStart();
    m_shownEnd = model.selEnd();
    if (!m_shownStart.isValid())
        return;
    QTextCharFormat shaded;
    shaded.setBackground(palette().color(QPalette::Highlight).lighter(160));
    for (QDate d = m_shownStart; d <= m_shownEnd; d = d.addDays(1))
        calendar->setDateTextFormat(d, shaded);
    // The model's value is used when it lies inside the range, otherwise the last day: for days
    // 3-7, value 5 gives 5 and value 9 gives 7.
    const QDate shown = model.value() >= m_shownStart && model.value() <= m_shownEnd ? model.value() : m_shownEnd;
    if (calendar->selectedDate() != shown)
        calendar->setSelectedDate(shown);
}

} // namespace br
