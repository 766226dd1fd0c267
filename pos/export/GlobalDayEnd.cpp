/*
 * Runs the GLOBAL day-end: it picks the closed, unsettled completed and credit sales of the chosen
 * days, writes their vouchers if asked, prints the report, and on the operator's yes marks the
 * sales and advances the counters. Sales are read through a read-only connection of the run's own,
 * while marks, counters and file records go through the shared one. The voucher file grows as a
 * recorded work copy and replaces its target only after the commit. Leaving earlier removes the
 * copy; a delivery that fails later keeps the copy and its record.
 */
#include "export/DayEndExports.h"

#include "accounting/AccountingWorkFile.h"
#include "base/Helpers.h"
#include "base/NumberedError.h"
#include "base/StartCommand.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSettlement.h"
#include "dayend/FrmDayEnd.h"
#include "dayend/OptionsSnapshot.h"
#include "dayendfiles/DayEndError.h"
#include "dayendfiles/DayEndOmissions.h"
#include "dayendfiles/DayEndWorkFile.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "db/Database.h"
#include "export/GlobalDayEndRun.h"
#include "export/GlobalVoucherWriter.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"

#include <memory>
#include <optional>

namespace br {

namespace {

constexpr int GeneralPrinter = 4;

QString globalText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The failure being handled, shown by its number and text.
void showGlobalFailure(const QString &what)
{
    int number = 0;
    QString description;
    try {
        // Rethrows the failure the caller is handling just to sort it by type, so this may be
        // called only from within a catch block: with no exception in flight, a bare throw ends
        // the program. A std::exception without a number of its own shows as 0.
        throw;
    } catch (const NumberedError &e) {
        number = e.number();
        description = e.description();
    } catch (const std::exception &e) {
        description = QString::fromLocal8Bit(e.what());
    }
    msgBox(what + QStringLiteral("\n\n%1: %2").arg(number).arg(description), MsgIcon::Exclamation, gs().AppTitle);
}

// True only of failures before the commit. A delivery that fails afterwards has its own text,
// since the sales are marked by then.
const char *const Stopped = "Dagsoppgjøret ble stoppet, og ingenting er endret.";

// A figure of the dialog as the report reads it: the box's text with a
// decimal point, 0 for a text that is no number.
QString formulaValue(const QString &boxText)
{
    Value v(boxText);
    return ToDotString(v);
}

DayEndReportJob reportJob(const DayEndInput &in, const OptionsSnapshot &options, bool reprint)
{
    // A box missing from the dialog's amounts counts as an empty text, which formulaValue turns
    // into 0.
    const auto amount = [&in](int index) {
        const auto it = in.amounts.find(index);
        return formulaValue(it == in.amounts.end() ? QString() : it->second);
    };
    const auto quoted = [](const QString &name, const QString &value) {
        return name + QStringLiteral("='") + NullToSpace(Value(value)) + QLatin1Char('\'');
    };
    DayEndReportJob job;
    // The number before each formula is given outright because the row has a gap: 8 is not used,
    // so PCredit is 9 and not 8.
    job.formulas = {
        {0, QStringLiteral("PCash=") + formulaValue(countedCashLessFloat(in, options))},
        {1, QStringLiteral("POther=") + formulaValue(in.countedOther)},
        {2, QStringLiteral("PBank=") + amount(12)},
        {3, QStringLiteral("PCard1=") + amount(13)},
        {4, QStringLiteral("PCard2=") + amount(14)},
        {5, QStringLiteral("PCard3=") + amount(15)},
        {6, QStringLiteral("PCard4=") + amount(16)},
        {7, QStringLiteral("PCard5=") + amount(17)},
        {9, QStringLiteral("PCredit=") + amount(18)},
        {10, quoted(QStringLiteral("PNote"), in.note)},
        {11, quoted(QStringLiteral("PSignedBy"), in.signedBy)},
        {12, quoted(QStringLiteral("PCompany"), gs().Company)},
        {13, QStringLiteral("PIOU=") + amount(19)},
        {14, QStringLiteral("PCard6=") + amount(20)},
        {15, QStringLiteral("PCard7=") + amount(21)},
    };
    const QString days = QStringLiteral("({Sales.SalesDate} >= %1) AND ({Sales.SalesDate} <= %2)")
                             .arg(in.firstDay())
                             .arg(in.lastDay());
    // A reprint takes the days whatever the status, since their sales may be settled already. The
    // report of a new run asks for status 0, so it has to run before the sales are marked.
    if (reprint) {
        job.selection = days;
        job.destination = 0;
    } else {
        job.selection = QStringLiteral("{Sales.SalesStatus} = 0 AND ") + days;
        const qint64 stored = options.whole(QStringLiteral("Long4"));
        // A stored 4 becomes destination 1; other values pass unchanged, so 2 stays 2.
        job.destination = int(stored == GeneralPrinter ? 1 : stored);
    }
    return job;
}

// The unsettled completed and credit sales of the days, open ones included.
const QString UnsettledGlobal = QStringLiteral("Sales.SalesType IN (?, ?) AND Sales.SalesStatus = ? AND "
                                         "Sales.SalesDate >= ? AND Sales.SalesDate <= ?");

std::vector<Value> unsettledGlobalValues(const DayEndInput &in)
{
    // The order follows the question marks of UnsettledGlobal: two types, the status, first day,
    // last day. Change both together.
    return {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesStatusCode::NotSettled),
            in.firstDay(), in.lastDay()};
}

// The sale types the run takes: the money of any other is named.
const std::vector<int> TakenTypes{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit)};

// Those that are closed, by ID: an open sale waits for a later day-end.
std::vector<qint32> selectSales(Database &db, const DayEndInput &in)
{
    std::vector<Value> values = unsettledGlobalValues(in);
    const std::vector<Value> closed = closedSaleValues();
    // The closed-sale values go last because their condition stands after UnsettledGlobal in the
    // query.
    values.insert(values.end(), closed.begin(), closed.end());
    std::vector<qint32> ids;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM Sales WHERE ") + UnsettledGlobal + QStringLiteral(" AND ")
                                   + closedSaleCondition() + QStringLiteral(" ORDER BY ID"),
                               values, dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext())
        ids.push_back(qint32(rs->value(0).toInteger()));
    return ids;
}

// The voucher file's work copy and its record. Recorded before it is made;
// removed, then its record dropped, unless the settlement's commit recorded
// it for delivery.
class VoucherWorkCopy
{
public:
    VoucherWorkCopy(Database &db, const QString &target, qint32 dayEndNo) : m_db(db)
    {
        m_file = std::make_unique<DayEndWorkFile>(target, [this, dayEndNo](const QString &workFile, const QString &to) {
            RecordWorkFile(m_db, workFile, to, dayEndNo, gs().PointID);
            // Set only once the record is written, so discard never tries to drop a record that
            // was not made.
            m_recorded = workFile;
        });
    }
    ~VoucherWorkCopy() { discard(); }
    // The callback above holds this object's address, so it must stay where it was built; the run
    // therefore constructs it in place with emplace.
    VoucherWorkCopy(const VoucherWorkCopy &) = delete;
    VoucherWorkCopy &operator=(const VoucherWorkCopy &) = delete;

    DayEndWorkFile &file() { return *m_file; }

    void discard()
    {
        // After the commit m_kept stops the removal: the copy may still await delivery, and its
        // sales are already marked.
        if (m_file && !m_kept)
            m_file->discard();
        if (!m_recorded.isEmpty() && !m_kept) {
            try {
                ForgetWorkFile(m_db, m_recorded);
            } catch (const DbError &) {
                // The work copy is gone, so the next start drops the record.
            }
        }
        m_recorded.clear();
    }

    // In the settlement's transaction.
    void record(bool deliver)
    {
        // m_recorded stays set here, because the transaction can still roll back and discard then
        // needs the path to drop the record.
        if (deliver)
            SetWorkFileDelivering(m_db, m_recorded);
        else
            ForgetWorkFile(m_db, m_recorded);
    }

    // After the commit: the record owns the work copy to deliver.
    void committed(bool deliver)
    {
        if (deliver)
            m_file->keep();
        // Also set when nothing is delivered: the copy was discarded before the transaction and
        // its record dropped in it, so the destructor has nothing left to do.
        m_kept = true;
        m_recorded.clear();
    }

private:
    Database &m_db;
    std::unique_ptr<DayEndWorkFile> m_file;
    QString m_recorded;
    bool m_kept = false;
};

} // namespace

void RunGlobalDayEnd(const DayEndInput &in)
{
    GlobalState &g = gs();
    Database &db = *g.db;
    const QString title = g.AppTitle;
    Database reader;
    OptionsSnapshot options;
    try {
        reader.open(db.path(), Database::OpenMode::ReadOnly);
        options = OptionsSnapshot::read(db);
        // A copy only reprints the report and ends before pending files, questions and counters
        // come into play.
        if (in.copy) {
            routines::RunDayEndReport(options, reportJob(in, options, true));
            return;
        }
    } catch (...) {
        showGlobalFailure(globalText(Stopped));
        return;
    }
    // Both numbers come from the options read at the start, and the same ones are used at the end
    // for the marks and the counters.
    const qint32 dayEndNo = qint32(options.whole(QStringLiteral("NextDayEndNo")));
    const qint32 voucherNo = qint32(options.whole(QStringLiteral("NextVoucherNo")));

    // What an earlier run left is finished first, or this one does not start.
    if (!FinishDayEndFiles(true))
        return;
    if (prompt().messageBoxWithDefault(globalText("Skal det skrives et dagsoppgjør?"), MsgButtons::YesNo, MsgIcon::Question,
                                       title, MsgResult::Yes)
        != MsgResult::Yes)
        return;
    if (!ValidGlobalSales()) {
        msgBox(globalText("Feil ved enkelte salg som ikke lar seg oppdatere i GLOBAL.\nRett feilene og forsøk dagsoppgjør "
                    "igjen."),
               MsgIcon::Exclamation, title);
        return;
    }

    const OptionsCursorRefresh refresh;
    // Stays empty when no vouchers are asked for. Declared outside the try so that both the
    // failure path and the delivery can reach it.
    std::optional<VoucherWorkCopy> work;
    bool deliver = false;
    try {
        const auto nothingToTransfer = [&] {
            // Money on sales the run does not take is named all the same.
            const QString notTaken =
                leftOutListing({moneyOnSalesNotTaken(reader, TakenTypes, in.firstDay(), in.lastDay())});
            msgBox(globalText("Det er ingenting å overføre.") + (notTaken.isEmpty() ? QString() : "\n\n" + notTaken),
                   MsgIcon::Information, title);
        };
        const QString open = openSalesText(openSales(reader, UnsettledGlobal, unsettledGlobalValues(in)));
        if (!open.isEmpty())
            msgBox(open, MsgIcon::Information, title);
        // A first look, so that the operator is not asked about overwriting a file when there is
        // nothing to transfer. The list that counts is read again below.
        if (selectSales(reader, in).empty()) {
            nothingToTransfer();
            return;
        }
        if (in.vouchers) {
            // The overwrite question comes before the work copy is made.
            const QByteArray start = startVoucherWorkFile(g.VoucherFileName, g.Overwrite, QStringLiteral("BrastelPOS"));
            work.emplace(db, g.VoucherFileName, dayEndNo);
            work->file().write(start);
        }

        // One snapshot for the sales and their vouchers.
        reader.BeginTrans();
        // These IDs are the ones marked later. A sale closed after this read is in neither the
        // list nor the vouchers and waits for the next day-end.
        const std::vector<qint32> sales = selectSales(reader, in);
        if (sales.empty()) {
            // Another till's day-end settled them meanwhile.
            reader.Rollback();
            nothingToTransfer();
            return;
        }
        QByteArray lines;
        std::vector<LeftOutGroup> leftOut;
        const bool settles = WriteGlobalVouchers(in, reader, options, lines, &leftOut);
        leftOut.push_back(moneyOnSalesNotTaken(reader, TakenTypes, in.firstDay(), in.lastDay()));
        // Ends the read before the operator is asked anything, so no read transaction stays open
        // during the wait.
        reader.CommitTrans();
        if (!acceptLeftOutLines(leftOut, title))
            return;
        if (work)
            work->file().write(lines);
        // Without voucher lines the copy is dropped, and the target file is left as it was.
        deliver = work && !lines.isEmpty();

        if (in.printReport)
            routines::RunDayEndReport(options, reportJob(in, options, false));
        // With neither vouchers nor orders chosen the run is a report only: no sale is marked and
        // no counter moves.
        if (!in.vouchers && !in.orders)
            return;
        if (prompt().messageBoxWithDefault(globalText("Skal transaksjonene merkes som overført?"), MsgButtons::YesNo,
                                           MsgIcon::Question, title, MsgResult::Yes)
            != MsgResult::Yes)
            return;

        if (deliver) {
            // Checked and closed ahead of the transaction, so a target that cannot be written
            // stops the run while no sale is marked.
            CheckDeliverable(work->file().target());
            work->file().close();
        } else if (work) {
            work->file().discard();
        }
        // Marks, counters and the file's record are committed together or not at all. Marks alone
        // could leave sales without their vouchers, and vouchers alone would let the next run post
        // the same sales again. The counters advance even when settles is false.
        inTransaction(db, [&] {
            if (settles) {
                // One reading of the clock: the marks of one run are one moment.
                const QDateTime settledAt = GetNow();
                for (qint32 id : sales)
                    MarkSale(db, id, dayEndNo, settledAt);
            }
            AdvanceCounters(db, dayEndNo, voucherNo, false);
            if (work)
                work->record(deliver);
        });
        if (work)
            work->committed(deliver);
    } catch (...) {
        // A rollback that fails is swallowed here so that it does not hide the first failure. Once
        // this inner catch is left, the outer exception is the current one again, and that is what
        // showGlobalFailure rethrows.
        try {
            while (reader.transactionLevel() > 0)
                reader.Rollback();
        } catch (const DbError &) {
        }
        if (work)
            work->discard();
        showGlobalFailure(globalText(Stopped));
        return;
    }

    if (deliver) {
        const QString workFile = work->file().workPath();
        try {
            // Outside the try above, because the settlement already stands. On failure the run
            // returns with the record in place and does not start the follow-up command, which
            // might otherwise look for a file that has not arrived.
            DeliverWorkFile(workFile, work->file().target());
        } catch (const NumberedError &e) {
            msgBox(globalText("Dagsoppgjøret er ført, og salgene er merket som overført, men bilagsfilen er ikke levert:\n")
                       + e.description()
                       + globalText("\n\nArbeidsfilen er tatt vare på og leveres ved neste oppstart eller før neste "
                              "dagsoppgjør. Kommandoen for dagsoppgjøret er ikke startet."),
                   MsgIcon::Exclamation, title);
            return;
        }
        try {
            ForgetWorkFile(db, workFile);
        } catch (const DbError &) {
            // The work file is gone, so the next start drops the record.
        }
    }
    const QString command = options.text(QStringLiteral("DayEndCmd"));
    // Reached only after the commit and any delivery. A command that will not start is just
    // reported; nothing is undone.
    if (!command.trimmed().isEmpty() && !startCommand(command))
        msgBox(globalText("Kommandoen lot seg ikke kjøre"), MsgIcon::Exclamation, title);
}

void GlobalDayEnd(FrmDayEnd &dialog)
{
    // The dialog's figures are taken once, so the run itself works without the dialog.
    RunGlobalDayEnd(DayEndInput::fromDialog(dialog));
}

// RunGlobalDayEnd asks this before it makes a work copy or reads the sales, so a false here would
// end the run with nothing to clear away.
bool ValidGlobalSales()
{
    // The accounting system takes every sale as it stands.
    return true;
}

} // namespace br
