/*
 * Builds the day-end report's job from the dialog's figures and runs it on the report control.
 * PrintDayEndReport fills the formulas, then picks the selection, destination and pause by the
 * kind of report, and hands the job to RunDayEndReport. That one sets the database, printer and
 * report file from the global state and the settings before it applies the job, so a variant with
 * its own formulas can call it directly. Cash goes through countedCashLessFloat first, so the
 * float is out of the figure before it is formatted.
 */
#include "dayend/DayEndReport.h"

#include "dayend/DayEndRun.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "dayend/OptionsSnapshot.h"
#include "report/ReportControl.h"

#include <QRegularExpression>

namespace br {

namespace {

constexpr int GeneralPrinter = 4;

// A number formula's value: the box's text with a decimal point. A text the
// report language cannot read as a number (digits grouped by points) goes
// as its value instead.
QString formulaNumber(const Value &text)
{
    Value v = NullToZero(text);
    const QString dotted = ToDotString(v);
    // Accepts an optional minus, digits and at most one decimal part. 1234,50 becomes 1234.50 and
    // passes; 1.234,50 would hold two points, so it fails and its value is written with two
    // decimals.
    static const QRegularExpression plain(QStringLiteral("^\\s*-?\\d+(\\.\\d+)?\\s*$"));
    if (plain.match(dotted).hasMatch())
        return dotted;
    Value again = text;
    return formatFixedDot(ToDouble(again), 2);
}

QString textFormula(const QString &name, const QString &text)
{
    return name + QStringLiteral("='") + text + QLatin1Char('\'');
}

QString numberFormula(const QString &name, const QString &text)
{
    return name + QLatin1Char('=') + formulaNumber(Value(text));
}

} // namespace

QString countedCashLessFloat(const DayEndInput &input, const OptionsSnapshot &options)
{
    const double balance = options.number(QStringLiteral("CashBalance"));
    // With no float the text is returned untouched, so it keeps the form in which it was typed.
    if (balance == 0)
        return input.countedCash;
    // The difference as a number's shortest text: 1234,50 less 1000 gives 234,5.
    return numberToPlainText(NullToZero(Value(input.countedCash)).toDouble() - balance);
}

void RunDayEndReport(const OptionsSnapshot &options, const DayEndReportJob &job)
{
    const GlobalState &g = gs();
    ReportControl &report = CrystalReport();
    report.begin();
    report.setDataFiles(0, g.Datapath + QStringLiteral("\\BrastelPOS.mdb"));
    report.OwnConnection = true;
    // Pairs each settings column with the control's member it fills. A blank setting is skipped,
    // so the control keeps the value it already has.
    for (const auto &[column, member] : {std::pair{"DefaultPrinterName", &ReportControl::PrinterName},
                                         std::pair{"DefaultPrinterPort", &ReportControl::PrinterPort},
                                         std::pair{"DefaultPrinterDriver", &ReportControl::PrinterDriver}}) {
        const QString value = options.text(QString::fromLatin1(column));
        if (!value.trimmed().isEmpty())
            report.*member = value;
    }
    report.ReportFileName = g.DayEndReportFileName.trimmed().isEmpty() ? QStringLiteral("dayend.rpt")
                                                                         : g.DayEndReportFileName.trimmed();
    report.WindowControlBox = true;
    report.WindowShowPrintBtn = true;
    report.WindowState = 2;
    for (const auto &[slot, text] : job.formulas)
        report.setFormulas(slot, text);
    report.SelectionFormula = job.selection;
    report.Destination = job.destination;
    // The wait comes after everything is set and directly before the output.
    Pause(job.pause);
    report.PrintReport(2);
}

void PrintDayEndReport(const DayEndInput &input, const OptionsSnapshot &options, DayEndReportKind kind)
{
    const GlobalState &g = gs();
    DayEndReportJob job;

    const bool xml = kind == DayEndReportKind::XmlCopy || kind == DayEndReportKind::XmlSettlement;
    // The difference comes back with a decimal comma, so it needs formulaNumber like the typed
    // amounts: a count of 1234,50 with a float of 1000 ends as PCash=234.5.
    const QString cash = formulaNumber(Value(countedCashLessFloat(input, options)));
    // An index that the input does not hold gives an empty text instead of failing.
    const auto amount = [&input](int index) {
        const auto it = input.amounts.find(index);
        return it == input.amounts.end() ? QString() : it->second;
    };
    const QString company = xml ? NullToSpace(Value(g.Company))
                                : NullToSpace(Value(g.Company)) + QLatin1Char(' ') + NullToSpace(Value(g.PointID)).trimmed();
    // The slot numbers do not follow the box numbers all the way: boxes 12 to 17 fill slots 2 to
    // 7, box 18 fills slot 9, and boxes 19 to 21 fill slots 13 to 15. A new formula needs a slot
    // of its own.
    job.formulas = {
        {0, QStringLiteral("PCash=") + cash},
        {1, numberFormula(QStringLiteral("POther"), input.countedOther)},
        {2, numberFormula(QStringLiteral("PBank"), amount(12))},
        {3, numberFormula(QStringLiteral("PCard1"), amount(13))},
        {4, numberFormula(QStringLiteral("PCard2"), amount(14))},
        {5, numberFormula(QStringLiteral("PCard3"), amount(15))},
        {6, numberFormula(QStringLiteral("PCard4"), amount(16))},
        {7, numberFormula(QStringLiteral("PCard5"), amount(17))},
        // The Visma Business day-end posts loans and goods received too, and
        // its dialog counts them; the XML day-end leaves them to the server.
        {8, QStringLiteral("PLoansToo=") + (xml ? QStringLiteral("0") : QStringLiteral("1"))},
        {9, numberFormula(QStringLiteral("PCredit"), amount(18))},
        {10, textFormula(QStringLiteral("PNote"), NullToSpace(Value(input.note)))},
        {11, textFormula(QStringLiteral("PSignedBy"), NullToSpace(Value(input.signedBy)))},
        {12, textFormula(QStringLiteral("PCompany"), company)},
        {13, numberFormula(QStringLiteral("PIOU"), amount(19))},
        {14, numberFormula(QStringLiteral("PCard6"), amount(20))},
        {15, numberFormula(QStringLiteral("PCard7"), amount(21))},
    };

    if (kind == DayEndReportKind::Reprint) {
        // There is no condition on the status, so sales that are already settled are included.
        // Both end days count.
        job.selection = QStringLiteral(" ({Sales.SalesDate} >= %1) AND ({Sales.SalesDate} <= %2) ")
                            .arg(input.firstDay())
                            .arg(input.lastDay());
        job.destination = 0;
    } else if (kind == DayEndReportKind::XmlCopy) {
        job.selection = QStringLiteral("({Sales.SalesDate} >= %1) AND ({Sales.SalesDate} <= %2)")
                            .arg(input.firstDay())
                            .arg(input.lastDay());
        job.destination = 0;
    } else {
        // Only unsettled sales match. RunDayEnd prints before its commit marks the sales, so they
        // still have status 0 here; printed after the commit, the report would miss them.
        job.selection = QStringLiteral("{Sales.SalesStatus} = 0 AND ({Sales.SalesDate} >= %1) AND "
                                       "({Sales.SalesDate} <= %2)")
                            .arg(input.firstDay())
                            .arg(input.lastDay());
        const qint64 stored = options.whole(QStringLiteral("Long4"));
        // Preview wins over the setting and gives 0. Otherwise a stored 2 stays 2 for both kinds,
        // while a stored 4 becomes 1 for Print and stays 4 for XmlSettlement.
        job.destination = input.preview ? 0 : int(xml || stored != GeneralPrinter ? stored : 1);
    }
    job.pause = kind == DayEndReportKind::XmlSettlement ? 0.1 : 0.5;
    RunDayEndReport(options, job);
}

} // namespace br
