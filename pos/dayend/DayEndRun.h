#pragma once

#include "DayEndWorkFile.h"
#include "OptionsSnapshot.h"
#include "Value.h"

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace br {

class Database;
class FrmDayEnd;
class Recordset;

// What the day-end run takes from the dialog, once, at its start.
struct DayEndInput
{
    QDate firstDate; // the calendar's selection
    QDate lastDate;
    // The run options. Only a ticked box (1) counts; a greyed one (2) does not.
    bool copy = false;                 // CheckCopy: reprint the report, nothing else
    bool orders = false;               // CheckEDI: the order export
    bool vouchers = false;             // CheckVouchers: vouchers and settlement
    bool productsAndCustomers = false; // CheckProductsAndCustomers: master-data records
    bool details = false;              // CheckDetails: detailed payment vouchers
    bool printReport = false;          // CheckPrintReport
    bool preview = false;              // CheckPreview: the report to the screen
    // Counted plus calculated, each rounded to two decimals; negative for a shortage.
    double cashDifference = 0;
    double otherDifference = 0;
    // Texts of the dialog for the report and the cash balance question.
    QString countedCash;  // tbCash
    QString countedOther; // tbOther
    std::map<int, QString> amounts; // Amount(12) to Amount(21)
    QString note;     // tbNote
    QString signedBy; // tbSignedBy

    static DayEndInput fromDialog(const FrmDayEnd &dialog);
    qint32 firstDay() const; // yyyymmdd
    qint32 lastDay() const;
};

// The files of the run that are delivered to the accounting system.
enum class DayEndFile { Orders, Vouchers };

// What every step of a run gets. A step reads the choices, the snapshot and
// the database, and adds what it writes to the run's work files; it reports
// a failure by throwing (DbError, DayEndError or any NumberedError), which
// ends the run: the run rolls its transaction back, removes its work files
// and shows the error's number and text. A step shows no error of its own.
class DayEndContext
{
public:
    DayEndContext(const DayEndInput &input, Database &db, OptionsSnapshot options);
    DayEndContext(const DayEndContext &) = delete;
    DayEndContext &operator=(const DayEndContext &) = delete;

    const DayEndInput &input;
    // The till's database. From the selection to the final answer every change
    // made through it (or through the table cursors) belongs to the run's one
    // transaction when the run has one (any transfer box ticked); a step
    // begins no transaction of its own, or ends each it begins.
    Database &db;
    // The Options row as it stood when the run began.
    const OptionsSnapshot options;
    // Options.NextDayEndNo as read at the start; the settled sales carry it.
    qint32 dayEndNo = 0;
    // Options.NextVoucherNo as read at the start, written into every voucher
    // row of the run; the run advances the stored counter once.
    qint32 voucherNo = 0;
    // The accounting company number for the firm frame, set by the firmNumber
    // step; "0" for none.
    QString firmNo = QStringLiteral("0");
    // Set by the voucher steps when a voucher query found rows; the voucher
    // file is then delivered.
    bool hasVouchers = false;

    // The selected sales (the unsettled completed sales, credit sales, loans
    // and goods received of the days), by ID, ascending.
    const std::vector<qint32> &sales() const { return m_sales; }
    // The same as an SQL condition on Sales, with its values in order, for
    // steps that total in SQL. It selects the run's sales until the run marks
    // them settled, which is the last thing the voucher section does.
    static QString salesCondition();
    std::vector<Value> salesConditionValues() const;

    // Opens the run's work file of that kind for the target. A kind is opened
    // once per run (a second open is a DayEndError); the run closes it.
    DayEndWorkFile &openWorkFile(DayEndFile which, const QString &target,
                                 DayEndWorkFile::Start start = DayEndWorkFile::Start::Empty);
    // The work file of that kind, or nullptr when none was opened.
    DayEndWorkFile *workFile(DayEndFile which) const;

    // --- For the run ---
    void setSales(std::vector<qint32> sales) { m_sales = std::move(sales); }
    // The marked work files in delivery order (orders, then vouchers).
    std::vector<DayEndWorkFile *> filesToDeliver() const;
    // Closes and removes every work file.
    void discardWorkFiles();

private:
    std::vector<qint32> m_sales;
    std::map<DayEndFile, std::unique_ptr<DayEndWorkFile>> m_files;
};

// The sections of the Visma Business day-end, as steps the run calls in this
// order, each under the guard the run keeps for it. A step left empty is
// passed over. Every step gets the run's context; the three per-sale steps
// also the current row of the selected sales (one walk over them in ID
// order; a step reads the row and does not move it).
//
//   start        firmNumber             sets firmNo; every run, the reprint included
//   (reprint: the report, and the run ends)
//   (first question, selection, transaction)
//   vouchers or products-and-customers ticked:
//                openVoucherFile        opens DayEndFile::Vouchers, firm frame
//   orders ticked, till not online (gs().IsOnline false):
//                orderExport            opens DayEndFile::Orders, marks it for delivery
//   products-and-customers ticked:
//                masterData             records into the voucher file; marks it
//                                       for delivery when it wrote any
//   vouchers ticked:
//                salesVouchers          batch header, sales, rounding, cost of goods
//                paymentTotals          only when details are not ticked
//                each selected sale:
//                  accountSale
//                  detailedPayments     only when details are ticked
//                  customerLedger
//                differenceVoucher
//                (the run marks the selected sales settled and advances
//                 Options.NextVoucherNo; with hasVouchers it marks the voucher
//                 file for delivery)
//   (the report, when ticked; warnings and the final question)
//   at commit, the voucher file marked for delivery:
//                closeVoucherFile       the end of the firm frame
//   (the marked work files are delivered with replaceFile, then the commit)
struct DayEndSections
{
    using Step = std::function<void(DayEndContext &)>;
    using SaleStep = std::function<void(DayEndContext &, const Recordset &sale)>;

    Step firmNumber;
    Step openVoucherFile;
    Step orderExport;
    Step masterData;
    Step salesVouchers;
    Step paymentTotals;
    SaleStep accountSale;
    SaleStep detailedPayments;
    SaleStep customerLedger;
    Step differenceVoucher;
    Step closeVoucherFile;
};

// The Visma Business day-end run: the reprint of the report, or the first
// question, the selection, the one transaction with the sections, the
// report, the final question, and then either the delivery of the work
// files, the commit, the follow-up command and the new cash balance, or the
// rollback. Any failure ends the run rolled back and shows its number and text.
void RunDayEnd(const DayEndInput &input, const DayEndSections &sections);

} // namespace br
