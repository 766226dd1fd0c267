#pragma once

namespace br {

class FrmDayEnd;

// The XML day-end (data sets for the day-end server) and the GLOBAL day-end
// (its voucher file), started by the day-end dialog's OK.
void ExportDayEndXML(FrmDayEnd &dialog);
void GlobalDayEnd(FrmDayEnd &dialog);

// The check of the selected sales before a day-end: every sale passes.
bool ValidGlobalSales();

} // namespace br
