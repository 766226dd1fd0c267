#include "dayend/DayEndRun.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "dayendfiles/DayEndError.h"
#include "dayendfiles/AccountsWaiting.h"
#include "dayendfiles/DayEndOmissions.h"
#include "db/DbError.h"
#include "dayend/SalesVouchers.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/DayEndSettlement.h"
#include "dayend/PaymentVouchers.h"
#include "dayend/FrmDayEnd.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberedError.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sales/SettingLabels.h"
#include "base/Paths.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "base/StartCommand.h"

#include <QProcess>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace br {

namespace {

constexpr int MissingFile = 20507;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

double number(const QString &boxText)
{
    Value v(boxText);
    return ToDouble(v);
}

// Rounded to two decimals, as the dialog writes and reads its amounts.
double rounded(double value)
{
    double out = 0;
    parseNorwegianNumber(formatFixed(value, 2), &out);
    return out;
}

using Failure = CaughtFailure;

// Any failure ends the run with nothing of it kept: the message says so.
void showFailure(const Failure &f, const QString &what)
{
    QString message;
    if (f.number == MissingFile)
        message = text("Finner ikke en systemfil eller en filsti er ikke tilhjengelig.\n");
    message += what + QStringLiteral("\n\n%1: %2").arg(f.number).arg(f.description);
    msgBox(message, MsgIcon::Exclamation, gs().AppTitle);
}

const QString Stopped = QString::fromUtf8("Dagsoppgjøret ble stoppet, og ingenting er endret.");

std::vector<qint32> selectSales(Database &db, const DayEndContext &ctx)
{
    std::vector<qint32> ids;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT ID FROM Sales WHERE ") + DayEndContext::salesCondition()
                                   + QStringLiteral(" ORDER BY ID"),
                               ctx.salesConditionValues(), dbOpenForwardOnly);
    while (!rs->Eof()) {
        ids.push_back(qint32(rs->value(0).toInteger()));
        rs->MoveNext();
    }
    return ids;
}

// Sales are read a page at a time, and each sale's lines on their own, so
// that a day of any size holds little in memory.
constexpr int SalesPage = 500;

// The pass over the selected sales in ID order: each sale's lines and its
// customer-ledger step.
void walkSales(DayEndContext &ctx, const DayEndSections &sections)
{
    const bool details = ctx.input.details && sections.detailedPayments;
    const bool lines = sections.accountSale || details;
    const QString salesSql = QStringLiteral("SELECT * FROM Sales WHERE ") + DayEndContext::salesCondition()
                             + QStringLiteral(" AND Sales.ID > ? ORDER BY ID LIMIT ?");
    const QString linesSql = QStringLiteral("SELECT * FROM SalesLines WHERE SalesID = ? ORDER BY LineNo");
    qint64 after = std::numeric_limits<qint64>::min();
    for (bool more = true; more;) {
        std::vector<Value> values = ctx.salesConditionValues();
        values.emplace_back(after);
        values.emplace_back(SalesPage);
        auto sale = ctx.db.OpenRecordset(salesSql, values, dbOpenSnapshot);
        more = sale->RecordCount() == SalesPage;
        for (; !sale->Eof(); sale->MoveNext()) {
            const Value id = sale->value(QStringLiteral("ID"));
            if (lines) {
                auto line = ctx.db.OpenRecordset(linesSql, {id}, dbOpenForwardOnly);
                for (; !line->Eof(); line->MoveNext()) {
                    if (sections.accountSale)
                        sections.accountSale(ctx, *sale, *line);
                    if (details)
                        sections.detailedPayments(ctx, *sale, *line);
                }
            }
            if (sections.customerLedger)
                sections.customerLedger(ctx, *sale);
            after = id.toInteger();
        }
    }
}

const QString DifferenceText = QStringLiteral("Differanser mellom telt og beregnet");

// The money of the run's sales that waits for each setting the voucher
// rows found without an account: by sale and amount where a sale holds it,
// else (the counted differences) by the row's text.
std::vector<LeftOutGroup> accountsWaiting(DayEndContext &ctx)
{
    std::vector<LeftOutGroup> out;
    const OptionLookup option = [&ctx](const QString &column) {
        try {
            return ctx.options.value(column);
        } catch (const DbError &) {
            return Value::null();
        }
    };
    QStringList settings;
    for (const DayEndContext::MissingAccount &m : ctx.missingAccounts)
        if (!settings.contains(m.setting, Qt::CaseInsensitive))
            settings << m.setting;
    const auto is = [](const QString &setting, const char *name) {
        return setting.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    for (const QString &setting : settings) {
        // Products, rounding and cost are posted of the sales vouchers' sales, tenders of every sale the run takes.
        const bool posted = is(setting, "SalesAccount") || is(setting, "Long1") || is(setting, "DebitCostAccount")
                            || is(setting, "CreditCostAccount");
        LeftOutGroup group =
            posted ? moneyWaitingForAccount(ctx.db, setting, postedSalesCondition(), postedSalesValues(ctx), option)
                   : moneyWaitingForAccount(ctx.db, setting, DayEndContext::salesCondition(),
                                            ctx.salesConditionValues(), option);
        // The counted differences belong to no sale: they are named by their
        // text, as is any row the sales do not account for.
        const bool bySale = !group.lines.empty();
        std::vector<std::pair<QString, double>> rows;
        for (const DayEndContext::MissingAccount &m : ctx.missingAccounts) {
            if (m.setting.compare(setting, Qt::CaseInsensitive) != 0 || (bySale && m.text != DifferenceText))
                continue;
            const auto same = std::find_if(rows.begin(), rows.end(), [&m](const auto &r) { return r.first == m.text; });
            if (same == rows.end())
                rows.emplace_back(m.text, m.amount);
            else
                same->second += m.amount;
        }
        for (const auto &[what, amount] : rows)
            group.lines.push_back({what, amount});
        out.push_back(std::move(group));
    }
    return out;
}

// The sections that read, after the voucher file is opened, each under its guard.
void runSections(DayEndContext &ctx, const DayEndSections &sections)
{
    const DayEndInput &in = ctx.input;
    const auto run = [&ctx](const DayEndSections::Step &step) {
        if (step)
            step(ctx);
    };
    if (in.orders && !gs().IsOnline)
        run(sections.orderExport);
    if (in.productsAndCustomers)
        run(sections.masterData);
    if (in.vouchers) {
        ctx.hasVouchers = false;
        run(sections.salesVouchers);
        if (!in.details)
            run(sections.paymentTotals);
        ctx.leftOut.push_back(TendersWithoutAccount(ctx));
        walkSales(ctx, sections);
        run(sections.differenceVoucher);
        ctx.accountsWaiting = accountsWaiting(ctx);
        if (ctx.hasVouchers)
            if (DayEndWorkFile *file = ctx.workFile(DayEndFile::Vouchers))
                file->markForDelivery();
    }
}

// The final question; No also when the run refuses the transfer itself.
bool confirmTransfer(const DayEndInput &in)
{
    const QString title = gs().AppTitle;
    if (!in.orders && in.vouchers)
        msgBox(text("Transaksjonene vil bli oppdatert som overført hvis det svares JA på neste spørsmål selv om\n"
                    "det ikke er overført statistikk. Dette kan ikke omgjøres!"),
               MsgIcon::Exclamation, title);
    if (in.orders && !in.vouchers) {
        msgBox(text("Transaksjonene vil ikke bli oppdatert som overført fordi det ikke er kjørt over bilag.\n"
                    "Filen med ordre/statistikk er skrevet men bør slettes manuelt."),
               MsgIcon::Exclamation, title);
        return false;
    }
    return prompt().messageBox(text("Skal transaksjonene merkes som overført?"), MsgButtons::YesNo, MsgIcon::Question,
                               title)
           == MsgResult::Yes;
}

// The command of Options.DayEndCmd as a program with its arguments, not
// waited for; no shell reads it.
void startDayEndCommand(const QString &command)
{
    if (!startCommand(command))
        msgBox(text("Kommandoen lot seg ikke kjøre"), MsgIcon::Exclamation, gs().AppTitle);
}

// The float left in the drawer for the next day, after the commit.
void askCashBalance(const DayEndInput &in)
{
    const QString proposal = IsNumber(Value(in.countedCash)) ? in.countedCash : QStringLiteral("0");
    const std::optional<QString> answer =
        prompt().inputBox(text("Ny kassebeholdning? ([Avbryt] setter beholdningen til 0):"), gs().AppTitle, proposal);
    double balance = 0;
    if (answer && !parseNorwegianNumber(*answer, &balance))
        balance = 0;
    gs().db->Execute(QStringLiteral("UPDATE Options SET CashBalance = ?"), {balance}, dbFailOnError);
}

} // namespace

DayEndInput DayEndInput::fromDialog(const FrmDayEnd &dialog)
{
    DayEndInput in;
    in.firstDate = dialog.Calendar.selStart();
    in.lastDate = dialog.Calendar.selEnd();
    const auto ticked = [](const CheckBox &box) { return box.value() == 1; };
    in.copy = ticked(dialog.CheckCopy);
    in.orders = ticked(dialog.CheckEDI);
    in.vouchers = ticked(dialog.CheckVouchers);
    in.productsAndCustomers = ticked(dialog.CheckProductsAndCustomers);
    in.details = ticked(dialog.CheckDetails);
    in.printReport = ticked(dialog.CheckPrintReport);
    in.preview = ticked(dialog.CheckPreview);
    in.cashDifference = rounded(number(dialog.tbCalculatedCash.text()) + number(dialog.tbCash.text()));
    in.otherDifference = rounded(number(dialog.tbCalculatedOther.text()) + number(dialog.tbOther.text()));
    in.countedCash = dialog.tbCash.text();
    in.countedOther = dialog.tbOther.text();
    for (int i = 12; i <= 21; ++i)
        in.amounts[i] = dialog.Amount[i].text();
    in.note = dialog.tbNote.text();
    in.signedBy = dialog.tbSignedBy.text();
    return in;
}

qint32 DayEndInput::firstDay() const
{
    return DateToYMD(QDateTime(firstDate, QTime(0, 0)));
}

qint32 DayEndInput::lastDay() const
{
    return DateToYMD(QDateTime(lastDate, QTime(0, 0)));
}

DayEndContext::DayEndContext(const DayEndInput &in, Database &database, OptionsSnapshot snapshot)
    : input(in), db(database), options(std::move(snapshot))
{
    dayEndNo = qint32(options.whole(QStringLiteral("NextDayEndNo")));
    voucherNo = qint32(options.whole(QStringLiteral("NextVoucherNo")));
}

QString DayEndContext::unsettledCondition()
{
    return QStringLiteral("Sales.SalesType IN (?, ?, ?, ?) AND Sales.SalesStatus = ? "
                          "AND Sales.SalesDate >= ? AND Sales.SalesDate <= ?");
}

const std::vector<int> &DayEndContext::takenTypes()
{
    static const std::vector<int> types{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                                        code(SalesTypeCode::Loan), code(SalesTypeCode::GoodsReceived)};
    return types;
}

std::vector<Value> DayEndContext::unsettledConditionValues() const
{
    std::vector<Value> v(takenTypes().begin(), takenTypes().end());
    v.insert(v.end(), {code(SalesStatusCode::NotSettled), input.firstDay(), input.lastDay()});
    return v;
}

QString DayEndContext::salesCondition()
{
    return unsettledCondition() + QStringLiteral(" AND ") + closedSaleCondition();
}

std::vector<Value> DayEndContext::salesConditionValues() const
{
    std::vector<Value> v = unsettledConditionValues();
    const std::vector<Value> closed = closedSaleValues();
    v.insert(v.end(), closed.begin(), closed.end());
    return v;
}

DayEndWorkFile &DayEndContext::openWorkFile(DayEndFile which, const QString &target)
{
    if (m_files.count(which))
        throw DayEndError(DayEndError::FileAccess, QStringLiteral("Arbeidsfilen for '%1' er allerede åpnet.").arg(target));
    auto file = std::make_unique<DayEndWorkFile>(target, m_recorder);
    return *(m_files[which] = std::move(file));
}

DayEndWorkFile *DayEndContext::workFile(DayEndFile which) const
{
    const auto it = m_files.find(which);
    return it == m_files.end() ? nullptr : it->second.get();
}

std::vector<DayEndWorkFile *> DayEndContext::workFiles() const
{
    std::vector<DayEndWorkFile *> out;
    for (DayEndFile which : {DayEndFile::Orders, DayEndFile::Vouchers})
        if (DayEndWorkFile *file = workFile(which))
            out.push_back(file);
    return out;
}

std::vector<DayEndWorkFile *> DayEndContext::filesToDeliver() const
{
    std::vector<DayEndWorkFile *> out;
    for (DayEndWorkFile *file : workFiles())
        if (file->markedForDelivery())
            out.push_back(file);
    return out;
}

void DayEndContext::discardWorkFiles()
{
    m_files.clear();
}

namespace {

// The work files of a run and their records (PendingDayEndFiles.h). Each is
// recorded before it is made. A run that ends without its commit removes the
// files, then the records; at the commit the records of the files to
// deliver pass to the delivery, and the rest go.
class RunFiles
{
public:
    RunFiles(Database &db, DayEndContext &ctx) : m_db(db), m_ctx(ctx)
    {
        ctx.setWorkFileRecorder([this](const QString &workFile, const QString &target) {
            RecordWorkFile(m_db, workFile, target, m_ctx.dayEndNo, gs().PointID);
            m_recorded << workFile;
        });
    }
    ~RunFiles() { discard(); }
    RunFiles(const RunFiles &) = delete;
    RunFiles &operator=(const RunFiles &) = delete;

    // Removes every work file not kept, then drops the records as far as it
    // can: a record left names a file that is gone, and the next start or
    // run drops it.
    void discard()
    {
        m_ctx.discardWorkFiles();
        for (const QString &workFile : std::exchange(m_recorded, {})) {
            try {
                ForgetWorkFile(m_db, workFile);
            } catch (const DbError &) {
            }
        }
    }

    // Before the commit, outside the write lock: each file to deliver is
    // checked and made whole on the disk, every other is removed (its record
    // goes in the commit).
    std::vector<DayEndWorkFile *> prepare()
    {
        const std::vector<DayEndWorkFile *> deliver = m_ctx.filesToDeliver();
        for (DayEndWorkFile *file : deliver)
            CheckDeliverable(file->target());
        for (DayEndWorkFile *file : m_ctx.workFiles()) {
            if (file->markedForDelivery())
                file->close();
            else
                file->discard();
        }
        return deliver;
    }

    // In the commit's transaction.
    void recordForDelivery(const std::vector<DayEndWorkFile *> &deliver)
    {
        QStringList delivering;
        for (DayEndWorkFile *file : deliver) {
            SetWorkFileDelivering(m_db, file->workPath());
            delivering << file->workPath();
        }
        for (const QString &workFile : m_recorded)
            if (!delivering.contains(workFile))
                ForgetWorkFile(m_db, workFile);
    }

    // After the commit: the records own the files to deliver.
    void committed(const std::vector<DayEndWorkFile *> &deliver)
    {
        for (DayEndWorkFile *file : deliver)
            file->keep();
        m_recorded.clear();
    }

private:
    Database &m_db;
    DayEndContext &m_ctx;
    QStringList m_recorded;
};

// After the final answer, the one write transaction of the run, short: the
// check that the run's sales are still unsettled and the counters as read,
// the marks, the counters, the master-data Status and the records of the
// files to deliver. Throws with nothing changed when any of it fails.
std::vector<DayEndWorkFile *> commitRun(Database &db, DayEndContext &ctx, RunFiles &files, bool settles)
{
    const std::vector<DayEndWorkFile *> deliver = files.prepare();
    if (db.transactionLevel() != 0)
        throw DayEndError(DayEndError::RunState, text("Et steg i dagsoppgjøret lot en transaksjon stå åpen."));
    inTransaction(db, [&] {
        if (settles) {
            // One reading of the clock: the local time is costly to read
            // 10,000 times, and the marks of one run are one moment.
            const QDateTime settledAt = GetNow();
            for (qint32 id : ctx.sales())
                MarkSale(db, id, ctx.dayEndNo, settledAt);
            AdvanceCounters(db, ctx.dayEndNo, ctx.voucherNo, ctx.input.vouchers);
        }
        if (DayEndWorkFile *vouchers = ctx.workFile(DayEndFile::Vouchers); vouchers && vouchers->markedForDelivery())
            ResetMasterDataStatus(db, ctx.masterData);
        files.recordForDelivery(deliver);
    });
    files.committed(deliver);
    return deliver;
}

// After the commit: each work file renamed over its target, then its record
// dropped. A file that cannot be delivered stays with its record for the
// next start or run; the texts say which and why.
QStringList deliverFiles(Database &db, const std::vector<DayEndWorkFile *> &files)
{
    QStringList failed;
    for (DayEndWorkFile *file : files) {
        try {
            DeliverWorkFile(file->workPath(), file->target());
        } catch (const NumberedError &e) {
            failed << e.description();
            continue;
        }
        try {
            ForgetWorkFile(db, file->workPath());
        } catch (const DbError &) {
            // The work file is gone, so the next start drops the record.
        }
    }
    return failed;
}

} // namespace

void RunDayEnd(const DayEndInput &input, const DayEndSections &sections)
{
    GlobalState &g = gs();
    Database &db = *g.db;
    const OptionsCursorRefresh refresh;
    Database reader;
    std::optional<DayEndContext> made;
    try {
        reader.open(db.path(), Database::OpenMode::ReadOnly);
        made.emplace(input, reader, OptionsSnapshot::read(db));
        if (sections.firmNumber)
            sections.firmNumber(*made);
        if (input.copy) {
            routines::PrintDayEndReport(input, made->options, DayEndReportKind::Reprint);
            return;
        }
    } catch (...) {
        // The operator's own stop needs no second box.
        if (const Failure f = currentFailure(); f.number != DayEndError::StoppedByOperator)
            showFailure(f, Stopped);
        return;
    }
    DayEndContext &ctx = *made;

    // What an earlier run left is finished first, or this one does not start.
    if (!FinishDayEndFiles(true))
        return;
    if (prompt().messageBox(text("Skal det skrives et dagsoppgjør?"), MsgButtons::YesNo, MsgIcon::Question, g.AppTitle)
        != MsgResult::Yes)
        return;

    // Any transfer box makes work files; without one the run only prints the report.
    const bool transfer = input.orders || input.vouchers || input.productsAndCustomers;
    const bool settles = input.orders || input.vouchers;
    // Money on a sale of a type the run does not take (a quote, a room bill)
    // reaches no books: it is named before anything is written.
    const auto notTaken = [&] {
        return moneyOnSalesNotTaken(reader, DayEndContext::takenTypes(), input.firstDay(), input.lastDay());
    };
    const auto nothingToTransfer = [&] {
        const QString listing = leftOutListing({notTaken()});
        msgBox(text("Det er ingenting å overføre.") + (listing.isEmpty() ? QString() : "\n\n" + listing),
               MsgIcon::Information, g.AppTitle);
    };

    RunFiles files(db, ctx);
    std::vector<DayEndWorkFile *> delivered;
    try {
        // An open sale waits for a day-end after its close; the operator
        // hears which, once.
        const QString open = openSalesText(
            openSales(reader, DayEndContext::unsettledCondition(), ctx.unsettledConditionValues()));
        if (!open.isEmpty())
            msgBox(open, MsgIcon::Information, g.AppTitle);
        if (selectSales(reader, ctx).empty()) {
            nothingToTransfer();
            return;
        }
        // The voucher file may ask whether to overwrite: before the snapshot.
        if ((input.vouchers || input.productsAndCustomers) && sections.openVoucherFile)
            sections.openVoucherFile(ctx);
        reader.BeginTrans();
        ctx.setSales(selectSales(reader, ctx));
        if (ctx.sales().empty()) {
            reader.Rollback();
            files.discard();
            nothingToTransfer();
            return;
        }
        runSections(ctx, sections);
        ctx.leftOut.push_back(notTaken());
        if (reader.transactionLevel() != 1)
            throw DayEndError(DayEndError::RunState, text("Et steg i dagsoppgjøret lot en transaksjon stå åpen."));
        reader.CommitTrans();

        // Money that waits for an account setting: nothing is written or
        // marked until the settings hold its accounts.
        if (!ctx.accountsWaiting.empty()) {
            files.discard();
            msgBox(accountsWaitingText(ctx.accountsWaiting, text("Salgene er ikke merket som overført.")),
                   MsgIcon::Exclamation, g.AppTitle);
            return;
        }
        if (!acceptLeftOutLines(ctx.leftOut, g.AppTitle))
            return;
        if (input.printReport)
            routines::PrintDayEndReport(input, ctx.options, DayEndReportKind::Print);
        if (!transfer)
            return;
        if (settles && !confirmTransfer(input))
            return;
        if (sections.closeVoucherFile)
            if (DayEndWorkFile *file = ctx.workFile(DayEndFile::Vouchers); file && file->markedForDelivery())
                sections.closeVoucherFile(ctx);
        delivered = commitRun(db, ctx, files, settles);
    } catch (...) {
        const Failure f = currentFailure();
        try {
            while (reader.transactionLevel() > 0)
                reader.Rollback();
        } catch (const DbError &) {
        }
        files.discard();
        showFailure(f, Stopped);
        return;
    }

    const QStringList failed = deliverFiles(db, delivered);
    ctx.discardWorkFiles();
    if (!failed.isEmpty())
        msgBox(text("Dagsoppgjøret er ført, og salgene er merket som overført, men filene til regnskapet er ikke "
                    "levert:\n")
                   + failed.join(QLatin1Char('\n'))
                   + text("\n\nArbeidsfilene er tatt vare på og leveres ved neste oppstart eller før neste "
                          "dagsoppgjør. Kommandoen for dagsoppgjøret er ikke startet."),
               MsgIcon::Exclamation, g.AppTitle);
    if (!settles)
        return;

    const QString command = ctx.options.text(QStringLiteral("DayEndCmd")).trimmed();
    if (!command.isEmpty() && failed.isEmpty())
        startDayEndCommand(command);
    if (ctx.options.number(QStringLiteral("CashBalance")) != 0) {
        try {
            askCashBalance(input);
        } catch (...) {
            showFailure(currentFailure(), text("Dagsoppgjøret er ført, men den nye kassebeholdningen ble ikke lagret."));
        }
    }
}

bool FinishDayEndFiles(bool beforeRun)
{
    GlobalState &g = gs();
    return FinishDayEndFiles(*g.db, g.PointID, g.AppTitle, beforeRun);
}

} // namespace br
