/*
 * Runs the day-end dialog, where the operator types the counted money and compares it with the
 * sums of the chosen days. CalcCounted fills the counted side and CalcCalculated the database
 * side; both end in CalcDifferences, which reads most figures back from the text boxes. Money
 * taken in is stored as negative, so counted plus calculated is 0 when they agree. OK requires a
 * superuser, recalculates to see that the figures shown still hold, and then dispatch picks the
 * day-end by the settings.
 */
#include "dayend/FrmDayEnd.h"

#include "core/CoreRoutines.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "dayend/DayEndTotals.h"
#include "dayend/FrmResetDayEnd.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "core/Login.h"
#include "base/NumberText.h"
#include "sales/Codes.h"
#include "prompt/OperatorPrompt.h"
#include "dayend/OptionsSnapshot.h"
#include "dayendfiles/DayEndOmissions.h"

#include <memory>

namespace br {

namespace {

// The denominations of the count rows, top row first.
const char *const Denominations[] = {"0,50", "1", "5", "10", "20", "50", "100", "200", "500", "1000"};
// The typed amount boxes in keyboard order, after the count rows.
const int TypedAmounts[] = {10, 12, 13, 14, 15, 16, 17, 20, 21, 19, 18};

// A box's text read as a number: decimal comma or point; anything else 0.
double typedNumber(const QString &text)
{
    Value v(text);
    return ToDouble(v);
}

bool isOne(const QString &setting)
{
    // Only the value 1 switches a setting on; any other number leaves it off.
    return NullToZero(Value(setting)).toDouble() == 1;
}

QString shortDate(const QDate &day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

FrmDayEnd::FrmDayEnd() : Form(QStringLiteral("frmDayEnd"), QString::fromUtf8("BrastelPOS - Dagsoppgjør"))
{
    for (int i = 0; i < 10; ++i) {
        Label.add(i, QString::fromLatin1(Denominations[i])).setAlignment(Align::Right);
        FaceValue.add(i).setAlignment(Align::Right);
        TextBox &amount = Amount.add(i, QStringLiteral("0"));
        amount.setAlignment(Align::Right);
        // Locked because CalcCounted works the amount out from the count and the denomination.
        amount.setLocked(true);
    }
    Label.add(10, QStringLiteral("Annet"));
    Label.add(12, QStringLiteral("BANK"));
    // These captions come from the options in Form_Load. Label and box numbers part from 18 on:
    // credit sales have label 19 but box 18, IOU notes label 20 but box 19, and Card6 and Card7
    // labels 21 and 22 but boxes 20 and 21.
    for (int i : {13, 14, 15, 16, 17, 21, 22})
        Label.add(i);
    Label.add(18, QStringLiteral("Sum innbetalinger og forskudd"));
    Label.add(19, QStringLiteral("Sum kredittsalg"));
    Label.add(20, QStringLiteral("Sum tilgodelapper"));
    for (int i : TypedAmounts)
        Amount.add(i).setAlignment(Align::Right);
    // A difference box has the same index as the amount box of its tender, so one number finds
    // both.
    for (const CountedTender &t : countedTenders()) {
        TextBox &diff = TenderDiff.add(t.box);
        diff.setAlignment(Align::Right);
        diff.setLocked(true);
    }
    for (TextBox *display : {&tbCash, &tbOther, &tbCalculatedCash, &tbCalculatedOther, &tbCashDiff, &tbOtherDiff,
                             &tbInnbetalinger}) {
        display->setAlignment(Align::Right);
        display->setLocked(true);
    }
    tbNote.setMultiLine(true);

    // The keyboard order, then the other controls.
    int tab = 0;
    // The count rows take 0 to 9, the eleven typed amounts 10 to 20, and the note starts at 21.
    for (int i = 0; i < 10; ++i)
        FaceValue[i].setTabIndex(tab++);
    for (int i : TypedAmounts)
        Amount[i].setTabIndex(tab++);
    for (Control *c : std::initializer_list<Control *>{&tbNote, &tbSignedBy, &CheckEDI, &CheckVouchers,
                                                       &CheckPrintReport, &CheckPreview, &CheckDetails, &btOK,
                                                       &btCancel, &CheckProductsAndCustomers, &CheckCopy,
                                                       &CheckPurchaseOrder, &Calendar, &btReset})
        c->setTabIndex(tab++);
    // The figures the dialog works out are shown, not typed: Tab passes them.
    for (int i = 0; i < 10; ++i) {
        Amount[i].setTabIndex(tab++);
        Amount[i].setTabStop(false);
    }
    for (TextBox *display : {&tbCash, &tbOther, &tbCalculatedCash, &tbCalculatedOther, &tbCashDiff, &tbOtherDiff,
                             &tbInnbetalinger}) {
        display->setTabIndex(tab++);
        display->setTabStop(false);
    }
    for (const CountedTender &t : countedTenders()) {
        TenderDiff[t.box].setTabIndex(tab++);
        TenderDiff[t.box].setTabStop(false);
    }

    CheckEDI.setValue(1);
    CheckVouchers.setValue(1);
    CheckProductsAndCustomers.setValue(1);
    CheckPrintReport.setValue(1);
    CheckPurchaseOrder.setEnabled(false);
    CheckPurchaseOrder.setVisible(false);
    setDefaultButton(&btOK);
    setCancelButton(&btCancel);

    // Connected last, so that the start values set above do not set off the handlers.
    connectHandlers();
}

void FrmDayEnd::Form_Load()
{
    GlobalState &g = gs();
    const QDate today = GetToday().date();
    lblDate.setCaption(shortDate(today));
    // Today is the selection that stays if no unsettled sale is found below.
    Calendar.setValue(today);
    Calendar.setSelection(today, today);
    if (isOne(g.NoDayEnd)) {
        // Replaces the ticks from the constructor with 2, so that code testing for 1 does not take
        // these boxes as chosen.
        for (CheckBox *box : {&CheckEDI, &CheckVouchers, &CheckProductsAndCustomers, &CheckPurchaseOrder})
            box->setValue(2);
    }
    const OptionsSnapshot options = OptionsSnapshot::read(*g.db);
    // Card1 to Card5 go to labels 13 to 17, and Card6 and Card7 to 21 and 22: 12 + 5 is 17, 15 + 6
    // is 21.
    for (int card = 1; card <= 7; ++card)
        Label[card <= 5 ? 12 + card : 15 + card].setCaption(options.text(QStringLiteral("Card%1Name").arg(card)));

    if (const auto days = unsettledDays(*g.db)) {
        const QDate first = YMDToDate(days->first).date();
        const QDate last = YMDToDate(days->second).date();
        // The limit is raised before the selection is set, so that a long range fits. With a first
        // day 10 days ago it becomes 42, enough to reach 31 days past today.
        Calendar.setMaxSelCount(int(first.daysTo(today)) + 32);
        Calendar.setSelection(first, last);
        // Only a warning: the range stays selected, with the later day in it.
        if (last > today)
            msgBox(QString::fromUtf8("Siste dato med transaksjoner er større enn dagens dato."), MsgIcon::Exclamation,
                   g.AppTitle);
    } else {
        msgBox(QStringLiteral("Finner ingen datoer med transaksjoner."), MsgIcon::Information, g.AppTitle);
    }
    // The first pass works with the calculated boxes still unfilled; the second fills them and
    // computes the differences again.
    CalcCounted();
    CalcCalculated();
}

void FrmDayEnd::FaceValue_Change(int)
{
    CalcCounted();
}

void FrmDayEnd::Amount_Change(int Index)
{
    // Box 0 is a locked count row that CalcCounted fills itself. Changes it makes to the other
    // count rows are stopped by its own guard.
    if (Index > 0)
        CalcCounted();
}

void FrmDayEnd::Amount_Validate(int Index, bool &)
{
    TextBox &box = Amount[Index];
    // Only tidies the format and never refuses the input. Text that is no number stays as typed
    // and counts as 0.
    if (IsNumber(Value(box.text())))
        box.setText(moneyText(typedNumber(box.text())));
}

void FrmDayEnd::FaceValue_GotFocus(int Index)
{
    TextBox &box = FaceValue[Index];
    // Selects the old figure so that typing replaces it.
    box.setSelection(0, int(box.text().trimmed().size()));
}

void FrmDayEnd::Amount_GotFocus(int Index)
{
    TextBox &box = Amount[Index];
    box.setSelection(0, int(box.text().trimmed().size()));
}

void FrmDayEnd::Calendar_DateClick(const QDate &DateClicked)
{
    // The clicked day only goes into the caption; the sums are taken over the calendar's whole
    // selection.
    lblDate.setCaption(shortDate(DateClicked));
    CalcCalculated();
}

void FrmDayEnd::CheckCopy_Click()
{
    const bool copy = CheckCopy.value() == 1;
    // The boxes keep their ticks and merely cannot be changed, so clearing the copy box brings the
    // earlier choices back into use.
    for (CheckBox *box : {&CheckEDI, &CheckVouchers, &CheckProductsAndCustomers, &CheckDetails, &CheckPrintReport})
        box->setEnabled(!copy);
}

void FrmDayEnd::btOK_Click()
{
    // ShowLogin reports nothing back, so the flag is read again after it. A failed login leaves
    // the dialog open with the typed figures, and each return from this method logs the operator
    // out.
    if (!gs().IsSuperuser) {
        routines::ShowLogin();
        if (!gs().IsSuperuser) {
            routines::LogOut();
            return;
        }
    }
    // A copy run skips the comparison. When the figures have changed the dialog stays open, and
    // the operator has to press OK again after looking at the new ones.
    if (CheckCopy.value() != 1 && !figuresStillHold()) {
        routines::LogOut();
        return;
    }
    dispatch();
    routines::LogOut();
    unload();
}

QStringList FrmDayEnd::shownFigures() const
{
    // The texts are compared as shown, so differences too small to display do not count. The first
    // caption holds the opening balance, so a change of that is noticed too.
    QStringList figures{lblCalculated.caption(), tbCalculatedCash.text(), tbCalculatedOther.text(),
                        tbInnbetalinger.text(), tbCashDiff.text(), tbOtherDiff.text(), lblLeftOut.caption()};
    for (const CountedTender &t : countedTenders())
        figures << TenderDiff[t.box].text();
    return figures;
}

bool FrmDayEnd::figuresStillHold()
{
    // Must be taken before the recalculation, which overwrites the same boxes.
    const QStringList before = shownFigures();
    CalcCalculated();
    if (shownFigures() == before)
        return true;
    msgBox(QString::fromUtf8("Salgene i perioden er endret etter at tallene ble regnet ut. De nye tallene "
                             "vises nå: se over differansene og trykk 'OK' på nytt."),
           MsgIcon::Exclamation, gs().AppTitle);
    return false;
}

void FrmDayEnd::dispatch()
{
    const GlobalState &g = gs();
    // The first setting that applies wins: XMLDayEnd goes before UseSAP, and UseSAP before
    // UseGlobal. With UseSAP deciding, nothing is run from here. CalcCalculated repeats these
    // tests to choose the sales types, so a new branch has to be added there as well.
    if (isOne(g.XMLDayEnd))
        routines::ExportDayEndXML(*this);
    else if (g.UseSAP)
        return;
    else if (g.UseGlobal)
        routines::GlobalDayEnd(*this);
    else
        DayEnd();
}

void FrmDayEnd::btCancel_Click()
{
    unload();
}

void FrmDayEnd::btReset_Click()
{
    if (!requireAdministrator())
        return;
    {
        // The inner block destroys the reset form before the operator is logged out.
        FrmResetDayEnd reset(this);
        reset.Show(true);
    }
    routines::LogOut();
}

void FrmDayEnd::DayEnd()
{
    RunDayEnd(DayEndInput::fromDialog(*this), defaultDayEndSections());
}

qint32 FrmDayEnd::firstDay() const
{
    // Both ends belong to the range in the queries, so a single selected day gives the same number
    // for the first and the last day.
    return DateToYMD(QDateTime(Calendar.selStart(), QTime(0, 0)));
}

qint32 FrmDayEnd::lastDay() const
{
    return DateToYMD(QDateTime(Calendar.selEnd(), QTime(0, 0)));
}

// The counted side: each count row, other cash, the typed tenders, then the
// differences. Writing a row's amount runs this again; the inner pass
// would compute the same figures, so it is passed over.
void FrmDayEnd::CalcCounted()
{
    if (m_counting)
        return;
    m_counting = true;
    tbCash.setText(QStringLiteral("0"));
    double cash = 0;
    for (int i = 0; i < 10; ++i) {
        const QString count = FaceValue[i].text();
        if (!IsNumber(Value(count)) && Val(count) != 0)
            continue; // "3x": the row keeps its amount and is not counted
        double denomination = 0;
        // The caption is the source of the value, not only a text on the screen: a count of 3 in
        // the row "0,50" gives 1.50. Changing a caption changes the sum.
        parseNorwegianNumber(Label[i].caption(), &denomination);
        Amount[i].setText(moneyText(denomination * typedNumber(count)));
        // Adds the amount as displayed, so the total agrees with the rows the operator sees.
        cash += typedNumber(Amount[i].text());
    }
    tbCash.setText(moneyText(cash));
    // Box 10 is cash typed as a sum rather than counted by denomination. Text that is no number
    // leaves the total of the count rows alone.
    if (IsNumber(Value(Amount[10].text())))
        tbCash.setText(moneyText(typedNumber(Amount[10].text()) + typedNumber(tbCash.text())));
    tbOther.setText(QStringLiteral("0"));
    // Boxes 12 to 21 are exactly those of countedTenders; a tender given a box outside this range
    // would be missing from the sum.
    for (int i = 12; i <= 21; ++i)
        tbOther.setText(moneyText(typedNumber(Amount[i].text()) + typedNumber(tbOther.text())));
    CalcDifferences();
    m_counting = false;
}

void FrmDayEnd::CalcCalculated()
{
    // Read anew each time, so a balance changed since the dialog opened is taken up.
    const double balance = OptionsSnapshot::read(*gs().db).number(QStringLiteral("CashBalance"));
    lblCalculated.setCaption(QStringLiteral("Beregnet, (IB=") + moneyText(balance) + QLatin1Char(')'));
    // The Visma Business day-end books the tenders of loans and goods
    // received too; the other roads take completed and credit sales only.
    const GlobalState &g = gs();
    // True exactly when dispatch would end in DayEnd(), so the figures cover the same kinds of
    // sale as the run that follows.
    const bool loansToo = !isOne(g.XMLDayEnd) && !g.UseSAP && !g.UseGlobal;
    const CalculatedTotals totals = calculatedTotals(*g.db, firstDay(), lastDay(), loansToo);
    const std::map<int, double> byType = calculatedTenders(*g.db, firstDay(), lastDay(), loansToo);
    // Types without lines are missing from the result, so sums from an earlier range would
    // otherwise stay behind.
    m_calculatedTenders.clear();
    for (const CountedTender &t : countedTenders()) {
        // Translates from transaction type to box number; types that have no box, such as cash,
        // are dropped here.
        const auto sum = byType.find(code(t.type));
        if (sum != byType.end())
            m_calculatedTenders[t.box] = sum->second;
    }
    // A sum over no line shows an empty box, which reads as 0; the float
    // is in the drawer whether or not the days took cash, so a float makes
    // the figure even then, or it would count as a difference.
    tbCalculatedCash.setText(totals.cash.isNull() && balance == 0 ? QString()
                                                                  : moneyText(totals.cash.toDouble() - balance));
    // An empty box tells the operator that there were no lines, while a zero means that the lines
    // cancel out.
    tbCalculatedOther.setText(totals.other.isNull() ? QString() : moneyText(totals.other.toDouble()));
    tbInnbetalinger.setText(totals.payments.isNull() ? QString() : moneyText(totals.payments.toDouble()));
    showLeftOut(loansToo);
    CalcDifferences();
}

void FrmDayEnd::showLeftOut(bool loansToo)
{
    // The types the run posts: the Visma Business day-end also loans and
    // goods received, the other roads completed and credit sales.
    std::vector<int> taken{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit)};
    if (loansToo)
        taken.insert(taken.end(), {code(SalesTypeCode::Loan), code(SalesTypeCode::GoodsReceived)});
    const LeftOutGroup group = moneyOnSalesNotTaken(*gs().db, taken, firstDay(), lastDay());
    QStringList lines = leftOutListing({group}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The run names them all; the dialog names the first and counts the rest.
    constexpr int shown = 6;
    // Seven lines are shown in full, since replacing the last one by a count would save no space.
    // Eight become the first six and a line counting the other 2.
    if (lines.size() > shown + 1) {
        // Counted before the list is cut, as its size changes on the next line.
        const qsizetype more = lines.size() - shown;
        lines = lines.mid(0, shown);
        lines << QStringLiteral("… og %1 til").arg(more);
    }
    lblLeftOut.setCaption(lines.join(QLatin1Char('\n')));
}

void FrmDayEnd::CalcDifferences()
{
    // With a float of 1000 and cash sales stored as -500 the calculated figure is -1500, so a
    // counted 1500 gives 0. Less money in the drawer gives a negative difference, more a positive
    // one.
    tbCashDiff.setText(moneyText(typedNumber(tbCash.text()) + typedNumber(tbCalculatedCash.text())));
    tbOtherDiff.setText(moneyText(typedNumber(tbOther.text()) + typedNumber(tbCalculatedOther.text())));
    for (const CountedTender &t : countedTenders()) {
        const double typed = typedNumber(Amount[t.box].text());
        const auto sum = m_calculatedTenders.find(t.box);
        const double calculated = sum == m_calculatedTenders.end() ? 0 : sum->second;
        // The box stays empty only when nothing was typed and the calculated sum is 0. A typed 300
        // against -300 shows a zero, so a tender that agrees can be told from one not used.
        TenderDiff[t.box].setText(typed == 0 && calculated == 0 ? QString() : moneyText(typed + calculated));
    }
}

namespace {

// Kept to the end of the process: the dialog's view may outlive the prompt.
std::unique_ptr<FrmDayEnd> &dayEndDialog()
{
    // The holder is never deleted, so the form's destructor does not run while the process shuts
    // down.
    static auto *dialog = new std::unique_ptr<FrmDayEnd>();
    return *dialog;
}

} // namespace

FrmDayEnd &ShowDayEndDialog()
{
    std::unique_ptr<FrmDayEnd> &dialog = dayEndDialog();
    // An open dialog is shown again with its typed figures, while a closed one is replaced by a
    // new form that starts from the defaults. References to the closed form end with that
    // replacement.
    if (!dialog || dialog->isUnloaded())
        dialog = std::make_unique<FrmDayEnd>();
    dialog->Show(false);
    return *dialog;
}

FrmDayEnd *openDayEndDialog()
{
    const std::unique_ptr<FrmDayEnd> &dialog = dayEndDialog();
    // A closed form still exists until the next one is made, so the pointer alone does not tell
    // whether the dialog is open.
    return dialog && !dialog->isUnloaded() ? dialog.get() : nullptr;
}

} // namespace br
