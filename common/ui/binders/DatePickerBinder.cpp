#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

namespace br {

namespace {

// A date field in the Norwegian short form with a calendar that drops down;
// each day the operator picks is the model's at once.
class DatePickerBinder : public Binder<DatePicker>
{
public:
    QWidget *make(DatePicker &, QWidget *parent) const override { return new QDateEdit(parent); }

    void connect(DatePicker &picker, QWidget *widget, FormView &view) const override
    {
        auto *edit = qobject_cast<QDateEdit *>(widget);
        if (!edit)
            return;
        const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
        edit->setLocale(norwegian);
        edit->setDisplayFormat(norwegian.dateFormat(QLocale::ShortFormat));
        edit->setCalendarPopup(true);
        edit->calendarWidget()->setLocale(norwegian);
        edit->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
        QObject::connect(edit, &QDateEdit::dateChanged, &view, [&view, &picker](const QDate &day) {
            if (!view.syncing())
                picker.setValue(day);
        });
    }

    void sync(DatePicker &picker, QWidget *widget, FormView &) const override
    {
        auto *edit = qobject_cast<QDateEdit *>(widget);
        if (edit && picker.value().isValid() && edit->date() != picker.value())
            edit->setDate(picker.value());
    }
};

} // namespace

BR_REGISTER_BINDER(DatePicker, DatePickerBinder)

} // namespace br
