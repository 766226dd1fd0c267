#pragma once

#include "form/Form.h"

#include <QDate>
#include <QStringList>

#include <map>

namespace br {

// The day-end dialog "BrastelPOS - Dagsoppgjør": the cash counted by
// denomination, the other tenders typed, the totals the database holds for
// the chosen days beside them, their differences, the run options, and OK,
// which starts the day-end the settings choose. Not modal; loaded anew each
// time the menu opens it (ShowDayEndDialog). Every figure lives as the text
// of its box; amounts are written "###0.00" with a decimal comma, and the
// calculated side is negative, so a difference is counted plus calculated.
class FrmDayEnd : public Form
{
public:
    FrmDayEnd();

    BR_CONTROL(::br::Label, Label1, "Dagsoppgjør");
    BR_CONTROL(::br::Label, lblDate);
    BR_CONTROL(MonthView, Calendar);
    BR_CONTROL(CommandButton, btReset, "&Reset dagsoppgjør...");

    // Labels 0 to 9 are the denominations of the count rows (their captions
    // are read as numbers); 10 "Annet", 12 "BANK", 13 to 17, 21 and 22 the
    // names of cards 1 to 7, 18 to 20 the sums of payments, credit and IOUs.
    BR_CONTROL_ARRAY(::br::Label, Label);
    // The number of notes or coins of rows 0 to 9.
    BR_CONTROL_ARRAY(TextBox, FaceValue);
    // 0 to 9 the rows' values (display); 10 other cash; 12 bank card; 13 to
    // 17, 20 and 21 cards 1 to 7; 18 credit sales; 19 IOUs. There is no 11.
    BR_CONTROL_ARRAY(TextBox, Amount);
    // Beside each typed tender box (12 to 21): its own difference, the typed
    // amount plus what the days hold of that tender; empty when both are 0.
    // The report and the vouchers take the differences row by row, so a
    // total typed on the wrong row shows here on both rows.
    BR_CONTROL_ARRAY(TextBox, TenderDiff);

    BR_CONTROL(::br::Label, lblCounted, "Opptalt");
    BR_CONTROL(TextBox, tbCash, "0");
    BR_CONTROL(TextBox, tbOther, "0");
    BR_CONTROL(::br::Label, lblCalculated, "Beregnet");
    BR_CONTROL(TextBox, tbCalculatedCash, "0");
    BR_CONTROL(TextBox, tbCalculatedOther, "0");
    BR_CONTROL(::br::Label, Label3, "Diff.");
    BR_CONTROL(TextBox, tbCashDiff, "0");
    BR_CONTROL(TextBox, tbOtherDiff, "0");
    BR_CONTROL(TextBox, tbInnbetalinger, "0");
    // Money on sales of the days that the run leaves out (cancelled, open,
    // taken out by a check, a kind the road does not post), named so that a
    // drawer that holds or lacks it is understood; empty when there is none.
    BR_CONTROL(::br::Label, lblLeftOut);
    BR_CONTROL(::br::Label, Label4, "Merknad");
    BR_CONTROL(TextBox, tbNote);
    BR_CONTROL(::br::Label, Label5, "Sign.:");
    BR_CONTROL(TextBox, tbSignedBy);

    // 0 not ticked, 1 ticked, 2 greyed; the day-end run counts only 1 as ticked.
    BR_CONTROL(CheckBox, CheckEDI, "Overføre &statistikk til regnskap/lager");
    BR_CONTROL(CheckBox, CheckVouchers, "Overføre bilag til regnskap");
    BR_CONTROL(CheckBox, CheckProductsAndCustomers, "Overføre prod, og kunder til regnskap");
    BR_CONTROL(CheckBox, CheckPrintReport, "Skrive ut rapport");
    BR_CONTROL(CheckBox, CheckPreview, "Utskrift på skjerm før skriver");
    BR_CONTROL(CheckBox, CheckDetails, "Detaljer balanseposter?");
    BR_CONTROL(CheckBox, CheckCopy, "Ny kopi av tidligere oppgjør");
    BR_CONTROL(CheckBox, CheckPurchaseOrder, "Overføre innkjøpsbehov som bestilling?");

    BR_CONTROL(CommandButton, btOK, "&OK");
    BR_CONTROL(CommandButton, btCancel, "A&vbryt");
    // Moved by the XML day-end only.
    BR_CONTROL(ProgressBarControl, ProgressBar);

    // Dates, greyed options, card names, then the counted and calculated totals.
    void Form_Load() override;
    BR_HANDLER(FaceValue_Change, int Index);
    BR_HANDLER(Amount_Change, int Index);
    BR_HANDLER(Amount_Validate, int Index, bool &Cancel);
    BR_HANDLER(FaceValue_GotFocus, int Index);
    BR_HANDLER(Amount_GotFocus, int Index);
    BR_HANDLER(Calendar_DateClick, const QDate &DateClicked);
    BR_HANDLER(CheckCopy_Click);
    // Asks for the day-end login again (the menu logged out when the dialog
    // opened), starts the variant the settings choose and closes the dialog.
    // The figures are calculated again first: the run posts what the days
    // hold when it starts, so a sale made while the dialog stood open would
    // be posted as a difference the dialog never showed. When anything shown
    // has changed the dialog shows the new figures, says so and stays open,
    // and nothing runs (not for a new copy of an earlier day-end, which
    // posts nothing).
    BR_HANDLER(btOK_Click);
    BR_HANDLER(btCancel_Click);
    // The reset of an earlier day-end, for the administrator.
    BR_HANDLER(btReset_Click);

    // The Visma Business day-end run over this dialog's figures and options.
    void DayEnd();

    // The selected days as yyyymmdd numbers.
    qint32 firstDay() const;
    qint32 lastDay() const;

private:
    // The calculated side and every difference, as shown.
    QStringList shownFigures() const;
    // Calculates again; false, after telling the operator, when anything
    // shown changed.
    bool figuresStillHold();
    void CalcCounted();
    void CalcCalculated();
    void showLeftOut(bool loansToo);
    void CalcDifferences();
    void dispatch();

    bool m_counting = false;
    // What the days hold of each typed tender, by its box (negative for
    // money taken in), as the last CalcCalculated found it.
    std::map<int, double> m_calculatedTenders;
};

// Opens the day-end dialog, not modal: a new one, or the one already open.
FrmDayEnd &ShowDayEndDialog();
// The day-end dialog while it is loaded, or nullptr.
FrmDayEnd *openDayEndDialog();

} // namespace br
