#pragma once

#include "dayend/DayEndReport.h"
#include "form/Routine.h"

// What the day-end calls by name: the day-end exports, and its report so a
// test sees where the run prints it. The app layer binds them.
namespace br {

class FrmDayEnd;
struct DayEndInput;
class OptionsSnapshot;

namespace routines {

// The XML and the GLOBAL day-ends: each runs whole with its own questions,
// reading the open dialog's dates, options and figures.
inline Routine<void(FrmDayEnd &dialog)> ExportDayEndXML{"ExportDayEndXML"};
inline Routine<void(FrmDayEnd &dialog)> GlobalDayEnd{"GlobalDayEnd"};
// The day-end report of the run (DayEndReport.h).
inline Routine<void(const DayEndInput &input, const OptionsSnapshot &options, DayEndReportKind kind)>
    PrintDayEndReport{"PrintDayEndReport"};
// The report control's job of a day-end report with a variant's own values
// (DayEndReport.h): the GLOBAL day-end prints through it.
inline Routine<void(const OptionsSnapshot &options, const DayEndReportJob &job)> RunDayEndReport{"RunDayEndReport"};

} // namespace routines

} // namespace br
