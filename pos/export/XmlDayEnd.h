#pragma once

#include "dayend/DayEndRun.h"

namespace br {

class FrmDayEnd;
class ProgressBarControl;

// What the XML day-end takes from the dialog. Unlike the Visma Business run a
// greyed transfer box (2, the dialog's NoDayEnd state) counts as ticked, and
// the report goes to the screen unless CheckPreview is clear; the reprint
// and the print of the report still need a tick (1).
struct XmlDayEndInput
{
    DayEndInput day;            // orders: CheckEDI, the marking of the sales
    bool purchaseOrder = false; // CheckPurchaseOrder: only asks the final question

    static XmlDayEndInput fromDialog(const FrmDayEnd &dialog);
    // Whether the run asks the final question and so settles.
    bool asksFinalQuestion() const;
};

// The XML day-end: the data set of the days' unsettled completed and credit
// sales for the day-end server (DayEndDataSet.h), under the expanded
// XMLPrefix in the data folder.
//
// The reprint of the report, or: the first question, the sales check, the
// selection, a stop when the data set's sales file is still waiting for the
// server, the question naming the money on sales the data set does not take
// (loans, room bills: moneyOnSalesNotTaken; No stops with nothing written),
// the files to their work files, the report, the final question. On
// Yes (or with no question to ask, when every transfer box is clear) one
// short write transaction marks the sales with CheckEDI (each one still
// unsettled, else nothing changes), advances NextDayEndNo after the question
// and records the work files for delivery; then they are renamed over their
// targets and, after the question, XMLCommand is started. No, or any failure
// (shown with its number), leaves the database and the folder as they were:
// the server never sees a data set whose sales are not settled. The run
// leaves Status of customers and products to the server, which clears it
// once the accounting system has them. `progress`, when given, shows the
// marking.
void RunXmlDayEnd(const XmlDayEndInput &input, ProgressBarControl *progress = nullptr);

} // namespace br
