#pragma once

#include "dayendfiles/DayEndOmissions.h"
#include "dayendfiles/DayEndWorkFile.h"
#include "dayend/MasterDataTransfer.h"
#include "dayend/OptionsSnapshot.h"
#include "base/Value.h"

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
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
// the database, and adds what it writes to the run's work files; it changes
// nothing in the database itself, but notes in the context what the run is
// to change after the final answer. It reports a failure by throwing
// (DbError, DayEndError or any NumberedError), which ends the run: the run
// removes its work files and shows the error's number and text, and nothing
// is changed. A step shows no error of its own.
class DayEndContext
{
public:
    DayEndContext(const DayEndInput &input, Database &db, OptionsSnapshot options);
    DayEndContext(const DayEndContext &) = delete;
    DayEndContext &operator=(const DayEndContext &) = delete;

    const DayEndInput &input;
    // The till's database as the steps read it. In a run it is a connection
    // of the run's own that only reads (a write is DbError 3027), in one read
    // transaction from the selection to the end of the sections: every step
    // sees the same sales, and no other till waits for the run. A step begins
    // no transaction of its own, or ends each it begins.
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
    // The master-data rows whose records the voucher work file holds, as
    // read; the run resets their Status when it delivers that file.
    MasterDataRows masterData;
    // The Options account settings that hold no account (Null, empty or 0)
    // where a voucher row of the run takes its account from them: the
    // column, the row's text and its amount, each row as met. The run
    // refuses to deliver a file with such rows, naming the money that waits
    // for each setting (accountsWaiting).
    struct MissingAccount
    {
        QString setting;
        QString text;
        double amount = 0;
    };
    std::vector<MissingAccount> missingAccounts;
    // The money of the run's sales that waits for those settings, by sale
    // and amount, one group per setting; filled at the end of the sections.
    std::vector<LeftOutGroup> accountsWaiting;

    // The selected sales (the unsettled completed sales, credit sales, loans
    // and goods received of the days that are closed: an open sale waits
    // for a later day-end), by ID, ascending.
    const std::vector<qint32> &sales() const { return m_sales; }
    // The same as an SQL condition on Sales, with its values in order, for
    // steps that total in SQL: in the run's read transaction it selects the
    // run's sales, which the run marks settled only after the final answer.
    static QString salesCondition();
    std::vector<Value> salesConditionValues() const;
    // The sale types the run takes (completed and credit sales, loans,
    // goods received).
    static const std::vector<int> &takenTypes();
    // The unsettled sales of those types and days, open ones included.
    static QString unsettledCondition();
    std::vector<Value> unsettledConditionValues() const;
    // What the vouchers leave out, noted by the steps and the run: the
    // product and return lines of the run's sales without a sales account,
    // the tenders without an account, the money on sales the run does not
    // take; the run asks before it delivers a file without them.
    std::vector<LeftOutGroup> leftOut;

    // Opens the run's work file of that kind for the target. A kind is opened
    // once per run (a second open is a DayEndError); the run closes it.
    DayEndWorkFile &openWorkFile(DayEndFile which, const QString &target);
    // The work file of that kind, or nullptr when none was opened.
    DayEndWorkFile *workFile(DayEndFile which) const;

    // --- For the run ---
    void setSales(std::vector<qint32> sales) { m_sales = std::move(sales); }
    // Told each work file's path and target just before the file is made.
    void setWorkFileRecorder(DayEndWorkFile::Recorder recorder) { m_recorder = std::move(recorder); }
    // The work files opened, in delivery order (orders, then vouchers).
    std::vector<DayEndWorkFile *> workFiles() const;
    // Those of them marked for delivery.
    std::vector<DayEndWorkFile *> filesToDeliver() const;
    // Closes and removes every work file not kept.
    void discardWorkFiles();

private:
    std::vector<qint32> m_sales;
    std::map<DayEndFile, std::unique_ptr<DayEndWorkFile>> m_files;
    DayEndWorkFile::Recorder m_recorder;
};

// The sections of the Visma Business day-end, as steps the run calls in this
// order, each under the guard the run keeps for it. A step left empty is
// passed over. Every step gets the run's context; the per-sale steps also
// the current row of the selected sales, and the per-line steps the current
// line of that sale (one walk over the sales in ID order and over each
// sale's lines in LineNo order; a step reads the rows and does not move them).
//
//   start        firmNumber             sets firmNo; every run, the reprint included
//   (reprint: the report, and the run ends)
//   (what earlier runs left is finished; the first question; the open
//    sales of the days named, which no step sees; the selection)
//   vouchers or products-and-customers ticked:
//                openVoucherFile        opens DayEndFile::Vouchers, firm frame
//   (the read transaction begins; the selection again, in it)
//   orders ticked, till not online (gs().IsOnline false):
//                orderExport            opens DayEndFile::Orders, marks it for delivery
//   products-and-customers ticked:
//                masterData             records into the voucher file; notes
//                                       the rows in masterData and marks the
//                                       file for delivery when it wrote any
//   vouchers ticked:
//                salesVouchers          batch header, sales, rounding, cost of goods
//                paymentTotals          only when details are not ticked
//                each selected sale:
//                  each of its lines:
//                    accountSale
//                    detailedPayments   only when details are ticked
//                  customerLedger
//                differenceVoucher
//                (with hasVouchers the run marks the voucher file for delivery)
//   (the read transaction ends; when the sales step left lines out, the
//    question naming them and what the batch will not balance by, and when
//    the voucher file to deliver has rows on account 0, the question naming
//    their empty settings, each No ending the run with nothing changed; the
//    report, when ticked; warnings and the
//    final question, with no transaction open)
//   at commit, the voucher file marked for delivery:
//                closeVoucherFile       the end of the firm frame
//   (the work files are synced to the disk; in one short write transaction
//    the run checks that its sales are still unsettled and the counters as
//    read, marks the sales, advances Options.NextVoucherNo and NextDayEndNo,
//    resets the master-data Status and records the files for delivery, and
//    commits; then it renames each work file over its target)
struct DayEndSections
{
    using Step = std::function<void(DayEndContext &)>;
    using SaleStep = std::function<void(DayEndContext &, const Recordset &sale)>;
    using LineStep = std::function<void(DayEndContext &, const Recordset &sale, const Recordset &line)>;

    Step firmNumber;
    Step openVoucherFile;
    Step orderExport;
    Step masterData;
    Step salesVouchers;
    Step paymentTotals;
    LineStep accountSale;
    LineStep detailedPayments;
    SaleStep customerLedger;
    Step differenceVoucher;
    Step closeVoucherFile;
};

// The Visma Business day-end run: the reprint of the report, or the first
// question, the selection, the sections over one read snapshot, the report,
// the final question, and then either the commit, the delivery of the work
// files, the follow-up command and the new cash balance, or nothing. No
// transaction is open while the run waits for the operator, and the write
// lock is held only for the commit (and for the one-row writes of its
// files' records). Any failure before the commit ends the
// run with nothing changed and shows its number and text.
//
// A run stopped at any moment (a kill, a power cut) leaves either its sales
// marked and its files recorded for delivery, or nothing but work files its
// records name; FinishDayEndFiles (PendingDayEndFiles.h), at the next start
// or run, delivers the first and removes the second.
void RunDayEnd(const DayEndInput &input, const DayEndSections &sections);

// Finishes what earlier day-end runs of this till left (PendingDayEndFiles.h),
// on the till's database: at the start and before every run.
bool FinishDayEndFiles(bool beforeRun);

} // namespace br
