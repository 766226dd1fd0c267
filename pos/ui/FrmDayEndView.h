#pragma once

#include "FormView.h"
#include "FrmDayEnd.h"

class QCalendarWidget;

namespace br {

// The day-end dialog's view: the calendar, whose clicks (with Shift to
// extend) select the range of days and which shows that range, and the
// progress bar.
class FrmDayEndView : public FormView
{
    Q_OBJECT

public:
    explicit FrmDayEndView(FrmDayEnd &model, QWidget *parent = nullptr);

protected:
    void showSpecial(Control &control, QWidget *widget) override;

private:
    void showCalendar(QCalendarWidget *calendar);

    FrmDayEnd &m_model;
    QCalendarWidget *m_calendar = nullptr;
    QDate m_shownStart;
    QDate m_shownEnd;
};

} // namespace br
