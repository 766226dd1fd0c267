#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLocale>
#include <QTextCharFormat>

namespace br {

namespace {

// The month calendar: a click selects the day, a click with Shift held
// extends the range (the model decides how far); the selected days are
// shaded, and the widget's own selection is the model's current day when it
// lies in the range, else the range's last day.
class MonthViewBinder : public Binder<MonthView>
{
public:
    QWidget *make(MonthView &, QWidget *parent) const override { return new QCalendarWidget(parent); }

    void connect(MonthView &month, QWidget *widget, FormView &view) const override
    {
        auto *calendar = qobject_cast<QCalendarWidget *>(widget);
        if (!calendar)
            return;
        calendar->setGridVisible(true);
        calendar->setLocale(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
        calendar->setFirstDayOfWeek(Qt::Monday);
        const auto click = [&month](const QDate &day) {
            month.clickDate(day, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        };
        QObject::connect(calendar, &QCalendarWidget::clicked, &view, click);
        QObject::connect(calendar, &QCalendarWidget::activated, &view, click);
    }

    void sync(MonthView &month, QWidget *widget, FormView &) const override
    {
        auto *calendar = qobject_cast<QCalendarWidget *>(widget);
        if (!calendar)
            return;
        // A null date clears the formats of every day.
        calendar->setDateTextFormat(QDate(), QTextCharFormat());
        const QDate first = month.selStart();
        const QDate last = month.selEnd();
        if (!first.isValid())
            return;
        QTextCharFormat shaded;
        shaded.setBackground(calendar->palette().color(QPalette::Highlight).lighter(160));
        for (QDate d = first; d <= last; d = d.addDays(1))
            calendar->setDateTextFormat(d, shaded);
        const QDate shown = month.value() >= first && month.value() <= last ? month.value() : last;
        if (calendar->selectedDate() != shown)
            calendar->setSelectedDate(shown);
    }
};

} // namespace

BR_REGISTER_BINDER(MonthView, MonthViewBinder)

} // namespace br
