#include "DayEndRun.h"

#include "Codes.h"
#include "Database.h"
#include "DayEndError.h"
#include "DayEndReport.h"
#include "DayEndRoutines.h"
#include "DayEndSettlement.h"
#include "FrmDayEnd.h"
#include "GlobalState.h"
#include "Helpers.h"
#include "NumberText.h"
#include "OperatorPrompt.h"
#include "Paths.h"
#include "ReportError.h"

#include <QProcess>

#include <limits>
#include <optional>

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

struct Failure
{
    int number = 0;
    QString description;
};

// The failure being handled, by its number and text.
Failure currentFailure()
{
    try {
        throw;
    } catch (const NumberedError &e) {
        return {e.number(), e.description()};
    } catch (const ReportError &e) {
        return {e.number(), e.description()};
    } catch (const std::exception &e) {
        return {0, QString::fromLocal8Bit(e.what())};
    }
}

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
const QString NotDelivered = QString::fromUtf8(
    "Filene til regnskapet kunne ikke leveres. Dagsoppgjøret er satt tilbake, og ingen salg er merket som overført.");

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

// The pass over the selected sales in ID order: each sale's lines, its
// customer-ledger step, and its settlement mark.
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
        values.push_back(after);
        values.push_back(SalesPage);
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
            MarkSale(ctx, id);
            after = id.toInteger();
        }
    }
}

// The sections of steps 6 to 9 of the run, each under its guard.
void runSections(DayEndContext &ctx, const DayEndSections &sections)
{
    const DayEndInput &in = ctx.input;
    const auto run = [&ctx](const DayEndSections::Step &step) {
        if (step)
            step(ctx);
    };
    if (in.vouchers || in.productsAndCustomers)
        run(sections.openVoucherFile);
    if (in.orders && !gs().IsOnline)
        run(sections.orderExport);
    if (in.productsAndCustomers)
        run(sections.masterData);
    if (in.vouchers) {
        ctx.hasVouchers = false;
        run(sections.salesVouchers);
        if (!in.details)
            run(sections.paymentTotals);
        walkSales(ctx, sections);
        run(sections.differenceVoucher);
        AdvanceVoucherNo(ctx);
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
    QStringList parts = QProcess::splitCommand(command);
    const QString program = parts.isEmpty() ? QString() : localPath(parts.takeFirst());
    if (program.isEmpty() || !QProcess::startDetached(program, parts))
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

QString DayEndContext::salesCondition()
{
    return QStringLiteral("Sales.SalesType IN (?, ?, ?, ?) AND Sales.SalesStatus = ? "
                          "AND Sales.SalesDate >= ? AND Sales.SalesDate <= ?");
}

std::vector<Value> DayEndContext::salesConditionValues() const
{
    return {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesTypeCode::Loan),
            code(SalesTypeCode::GoodsReceived), code(SalesStatusCode::NotSettled), input.firstDay(), input.lastDay()};
}

DayEndWorkFile &DayEndContext::openWorkFile(DayEndFile which, const QString &target)
{
    if (m_files.count(which))
        throw DayEndError(DayEndError::FileAccess, QStringLiteral("Arbeidsfilen for %1 er allerede åpnet.").arg(target));
    return *(m_files[which] = std::make_unique<DayEndWorkFile>(target));
}

DayEndWorkFile *DayEndContext::workFile(DayEndFile which) const
{
    const auto it = m_files.find(which);
    return it == m_files.end() ? nullptr : it->second.get();
}

std::vector<DayEndWorkFile *> DayEndContext::filesToDeliver() const
{
    std::vector<DayEndWorkFile *> out;
    for (DayEndFile which : {DayEndFile::Orders, DayEndFile::Vouchers})
        if (DayEndWorkFile *file = workFile(which); file && file->markedForDelivery())
            out.push_back(file);
    return out;
}

void DayEndContext::discardWorkFiles()
{
    m_files.clear();
}

namespace {

// The Options cursor keeps the values of its row; once the run has changed
// the row (or rolled a change back) the cursor reads it again.
class OptionsCursorRefresh
{
public:
    ~OptionsCursorRefresh()
    {
        try {
            if (Recordset *options = gs().rsOptions.get())
                options->MoveFirst();
        } catch (const DbError &) {
        }
    }
};

} // namespace

void RunDayEnd(const DayEndInput &input, const DayEndSections &sections)
{
    GlobalState &g = gs();
    Database &db = *g.db;
    const OptionsCursorRefresh refresh;
    std::optional<DayEndContext> made;
    try {
        made.emplace(input, db, OptionsSnapshot::read(db));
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

    if (prompt().messageBox(text("Skal det skrives et dagsoppgjør?"), MsgButtons::YesNo, MsgIcon::Question, g.AppTitle)
        != MsgResult::Yes)
        return;

    // Any transfer box begins the one transaction; without one the run only
    // prints the report.
    const bool transfer = input.orders || input.vouchers || input.productsAndCustomers;
    const bool settles = input.orders || input.vouchers;
    const int level = db.transactionLevel();
    const auto rollBack = [&] {
        while (db.transactionLevel() > level)
            db.Rollback();
        ctx.discardWorkFiles();
    };

    DayEndDelivery delivery;
    try {
        ctx.setSales(selectSales(db, ctx));
        if (ctx.sales().empty()) {
            msgBox(text("Det er ingenting å overføre."), MsgIcon::Information, g.AppTitle);
            return;
        }
        if (transfer)
            db.BeginTrans();
        runSections(ctx, sections);
        if (input.printReport)
            routines::PrintDayEndReport(input, ctx.options, DayEndReportKind::Print);
        if (!transfer)
            return;
        if (settles && !confirmTransfer(input)) {
            rollBack();
            return;
        }
        if (db.transactionLevel() != level + 1)
            throw DayEndError(DayEndError::RunState, text("Et steg i dagsoppgjøret lot en transaksjon stå åpen."));
        if (settles)
            AdvanceDayEndNo(ctx);
        if (sections.closeVoucherFile)
            if (DayEndWorkFile *file = ctx.workFile(DayEndFile::Vouchers); file && file->markedForDelivery())
                sections.closeVoucherFile(ctx);
    } catch (...) {
        const Failure f = currentFailure();
        rollBack();
        showFailure(f, Stopped);
        return;
    }

    // The files first; the commit only when every one of them is in place,
    // and the files put back when the commit fails.
    try {
        delivery.deliver(ctx.filesToDeliver());
    } catch (...) {
        const Failure f = currentFailure();
        rollBack();
        showFailure(f, NotDelivered);
        return;
    }
    try {
        db.CommitTrans();
    } catch (...) {
        const Failure f = currentFailure();
        delivery.restore();
        rollBack();
        showFailure(f, NotDelivered);
        return;
    }
    delivery.finish();
    ctx.discardWorkFiles();
    if (!settles)
        return;

    const QString command = ctx.options.text(QStringLiteral("DayEndCmd")).trimmed();
    if (!command.isEmpty())
        startDayEndCommand(command);
    if (ctx.options.number(QStringLiteral("CashBalance")) != 0) {
        try {
            askCashBalance(input);
        } catch (...) {
            showFailure(currentFailure(), text("Dagsoppgjøret er ført, men den nye kassebeholdningen ble ikke lagret."));
        }
    }
}

} // namespace br
