#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace br {

struct DayEndInput;
class OptionsSnapshot;

enum class DayEndReportKind {
    Reprint, // every sale of the days, to the screen
    Print,   // the days' unsettled sales, to the screen or where the settings say
    // The XML day-end's two forms: the company without the till,
    // Options.Long4 as the destination code it is, and a shorter pause
    // before the settlement form.
    XmlCopy,       // as Reprint
    XmlSettlement, // as Print
};

// The day-end report on the report control: the report file of the settings
// (dayend.rpt by default), the dialog's figures as its fifteen formulas (the
// operator's note and signature as texts, so what they hold stays data),
// PLoansToo (1 on the Visma Business day-end, whose dialog and vouchers take
// the loans and goods received too, 0 on the XML day-end's forms), a
// selection of the days' sales, and its destination. The report reads the
// database through a connection of its own, so it sees committed data only:
// sales the run has marked but not committed still show as unsettled. A
// failure of the report control is a ReportError.
void PrintDayEndReport(const DayEndInput &input, const OptionsSnapshot &options, DayEndReportKind kind);

// The counted cash as the report sets it against the cash sales of the days:
// the dialog's count less the float left in the drawer (Options.CashBalance),
// which those sales do not hold, as a number with a decimal comma; the count
// as typed when there is no float. Every day-end road gives its report this,
// so the report's cash difference is the dialog's.
QString countedCashLessFloat(const DayEndInput &input, const OptionsSnapshot &options);

// What a day-end variant gives its report beyond the settings: the formulas
// by slot, the selection and the destination.
struct DayEndReportJob
{
    std::vector<std::pair<int, QString>> formulas;
    QString selection;
    int destination = 0;
    double pause = 0.5; // seconds before the output
};

// The day-end report's job on the report control: the till's database, the
// default printer of the settings where set, the report file of the
// settings (dayend.rpt by default), the preview window's switches, then the
// job's formulas, selection and destination, the job's wait and the
// output. A failure of the report control is a ReportError.
void RunDayEndReport(const OptionsSnapshot &options, const DayEndReportJob &job);

} // namespace br
