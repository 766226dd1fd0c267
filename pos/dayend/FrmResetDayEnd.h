#pragma once

#include "form/Form.h"

namespace br {

// "Tilbakestilling av dagsoppgjør": sets the sales of one earlier day-end
// back to unsettled, so that the next day-end takes them again. Opened
// modally from the day-end dialog, which it closes after a reset.
class FrmResetDayEnd : public Form
{
public:
    // `dayEnd` is the dialog to close after a reset (may be nullptr).
    explicit FrmResetDayEnd(Form *dayEnd = nullptr);

    BR_CONTROL(Label, Label1,
               QString::fromUtf8("Denne rutinen brukes for å tilbakestille status på dagsoppgjør. Rutinen må bare "
                                 "benyttes i samråd med regnskapsfører eller revisor og kun i de tilfeller der man "
                                 "har mistet fil eller lignende."));
    BR_CONTROL(Label, Label2, QString::fromUtf8("Dagsoppgjørnummer:"));
    // The day-end numbers of Sales, largest first; 0 for sales never settled.
    BR_CONTROL(ListBox, List1);
    BR_CONTROL(CommandButton, btReset, "&OK");
    // Escape presses it too.
    BR_CONTROL(CommandButton, btCancel, "A&vbryt");

    void Form_Load() override;
    // Asks, resets the chosen day-end and closes both dialogs; with no entry,
    // or the entry 0, it does nothing.
    BR_HANDLER(btReset_Click);
    BR_HANDLER(btCancel_Click);

private:
    Form *m_dayEnd;
};

// Sets SalesStatus to 0 on every sale of the day-end; DayEndNo and
// DayEndDate stay. Returns the number of sales.
qint64 ResetDayEnd(qint32 dayEndNo);

} // namespace br
