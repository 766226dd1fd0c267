/*
 * Builds the day-end voucher lines from grouped sums of unsettled, closed sales and collects
 * beside them the money that has no account to land on. WriteGlobalVouchers runs its passes in
 * turn: product lines, rounding, tenders and account sales. In each pass the account decides the
 * outcome: the sum goes to Lines, which formats a record and appends it to the output buffer, or
 * the money is described in a group for the operator. The settings come from one OptionsSnapshot
 * throughout, so the test of an account and its use see the same value.
 */
#include "export/GlobalVoucherWriter.h"
#include "sales/TenderNames.h"

#include "accounting/VoucherFile.h"
#include "base/AccountSetting.h"
#include "base/Helpers.h"
#include "base/Windows1252.h"
#include "dayend/DayEndRun.h"
#include "dayend/OptionsSnapshot.h"
#include "dayendfiles/DayEndOmissions.h"
#include "db/Database.h"
#include "export/GlobalVoucherRecord.h"
#include "sales/Codes.h"
#include "sales/SettingLabels.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace br {

namespace {

// The heading of money a setting's account does not take: the setting by its
// label as the settings window shows it, what it holds, and what stays out.
QString settingHeading(const QString &label, const Value &value, const QString &what)
{
    // Label and stored text go in through one arg call, so a percent sign in the label is not
    // taken for the second placeholder. The last arg binds to the second literal alone and leaves
    // the finished first half as it is.
    return (isNoAccount(value) ? QStringLiteral("%1 er tom eller 0").arg(label)
                               : QStringLiteral("%1 er ikke et kontonummer ('%2')").arg(label, value.toText().trimmed()))
           + QStringLiteral(", så disse %1 blir ikke med i bilagene:").arg(what);
}

// In each row one of text and name is set and the other is nullptr. The voucher text is picked by
// testing text first and then reading name as an Options column, so a new row needs one of the
// two.
struct TenderKind
{
    TransTypeCode type;
    const char *text;    // the voucher text, or nullptr for the name setting
    const char *name;    // the Options column of the name
    const char *account; // the Options column of the account
};

// Cash and Change share CashAccount but stay two lines, since the tender pass groups by
// transaction type. The order of the rows does not show in the file, as the query sorts by type.
const TenderKind TenderKinds[] = {
    {TransTypeCode::IOU, nullptr, "IOUName", "IOUAccount"},
    {TransTypeCode::Cash, "Kontanter", nullptr, "CashAccount"},
    {TransTypeCode::Change, "Tilbake", nullptr, "CashAccount"},
    {TransTypeCode::BankCard, "Bank", nullptr, "BankAccount"},
    {TransTypeCode::Card1, nullptr, "Card1Name", "Card1Account"},
    {TransTypeCode::Card2, nullptr, "Card2Name", "Card2Account"},
    {TransTypeCode::Card3, nullptr, "Card3Name", "Card3Account"},
    {TransTypeCode::Card4, nullptr, "Card4Name", "Card4Account"},
    {TransTypeCode::Card5, nullptr, "Card5Name", "Card5Account"},
    {TransTypeCode::Card6, nullptr, "Card6Name", "Card6Account"},
    {TransTypeCode::Card7, nullptr, "Card7Name", "Card7Account"},
};

// nullptr covers both types that are no tender, such as product lines, and payment keys without a
// setting. unpostedTenders sorts out the former with isTenderType before it asks; the tender pass
// skips both.
const TenderKind *tenderKind(qint64 transType)
{
    for (const TenderKind &kind : TenderKinds)
        if (code(kind.type) == transType)
            return &kind;
    return nullptr;
}

// An account the file can post on (ledgerAccount): a whole number above 0.
// An empty field, 0 or a text lands in no account of the accounting system.
bool isAccount(const Value &v)
{
    return ledgerAccount(v).has_value();
}

// Each tender type of the till that has no account here, by the name the
// operator knows it by: a kind whose account setting is not an account, and
// the payment keys outside the seven named ones.
std::vector<TenderWithoutAccount> unpostedTenders(const OptionsSnapshot &options)
{
    // The tender pass uses this one list both to skip lines and to name what it skipped, so the
    // file and the operator's question agree on the kinds left out.
    std::vector<TenderWithoutAccount> out;
    for (int type = code(TransTypeCode::Cash); type <= CardRangeLast; ++type) {
        // The range also spans the account sales (13 to 15), which have a pass of their own.
        if (!isTenderType(type))
            continue;
        const TenderKind *kind = tenderKind(type);
        if (kind && isAccount(options.value(QString::fromLatin1(kind->account))))
            continue;
        // The fixed text comes first, then the trimmed name setting. A key outside the table and a
        // Null or blank setting both end up empty here and get their name from tenderName.
        QString name = !kind        ? QString()
                       : kind->text ? QString::fromUtf8(kind->text)
                                    : NullToSpace(options.value(QString::fromLatin1(kind->name))).trimmed();
        if (name.isEmpty())
            name = tenderName(type, [&options](const QString &column) { return options.value(column); });
        out.push_back({type, name});
    }
    return out;
}

// The account sales, posted on the customer's number as the Visma day-end
// posts them in the customer ledger.
QString accountSaleText(qint64 transType)
{
    if (transType == code(TransTypeCode::Credit))
        return QStringLiteral("Kredittsalg");
    if (transType == code(TransTypeCode::AdvancePayment))
        return QStringLiteral("Forskuddsbetaling");
    // The callers pass only the three account sale types, so what remains here is InvoicePayment.
    return QStringLiteral("Betaling");
}

// Holds references only, so the options and the buffer must outlive it.
class Lines
{
public:
    Lines(const OptionsSnapshot &options, QByteArray &out) : m_options(options), m_out(out) {}

    // With NextVoucherNo 17, a sum of 250.5 for "Salg" on account 3000 and a sale of 24 December
    // 2007 gives 1,241207,17,241207,25,"Salg",0,0,0,3000,0,0,0,0,250.5,0,0,0,0,"" and the line
    // end.
    void write(const Value &saleDate, const Value &text, const Value &account, double sum)
    {
        const qint32 ddmmyy = DateToDDMMYY(YMDToDate(qint32(NullToZero(saleDate).toInteger())));
        GlobalRecordValues v;
        // Fields not set below print as 0 instead of standing empty. The array counts from 0, so
        // v[8] is field 9.
        v.fill(Value(0));
        v[0] = Value("1");
        v[1] = ddmmyy;
        v[2] = m_options.value(QStringLiteral("NextVoucherNo"));
        v[3] = ddmmyy;
        v[4] = Value("25");
        v[5] = text;
        // The sign shows only in the side chosen: 250 puts the account in v[9], while -250 or 0
        // puts it in v[8], and the opposite side gets 0.
        v[8] = sum > 0 ? Value(0) : account;
        v[9] = sum > 0 ? account : Value(0);
        v[14] = std::fabs(sum);
        // Replaces the filled 0, so the quoted last field comes out as "" and not as "0".
        v[19] = Value(QString());
        m_out += toWindows1252(MakeGlobalRecord(v));
        m_out += "\r\n";
    }

private:
    const OptionsSnapshot &m_options;
    QByteArray &m_out;
};

} // namespace

// The buffer grows as the passes run, while leftOut is replaced in one step at the end. A query
// that throws leaves leftOut as it was but may leave lines already in the buffer, so the buffer is
// not to be used after a failure.
bool WriteGlobalVouchers(const DayEndInput &input, Database &db, const OptionsSnapshot &options, QByteArray &out,
                         std::vector<LeftOutGroup> *leftOut)
{
    if (!input.vouchers)
        return false;
    Lines lines(options, out);
    // The days, of the closed sales only: an open sale waits for a later day-end.
    const QString dates = QStringLiteral(" AND Sales.SalesDate >= ? AND Sales.SalesDate <= ? AND ") + closedSaleCondition();
    const Value unsettled = code(SalesStatusCode::NotSettled);
    const Value completed = code(SalesTypeCode::Completed);
    const Value credit = code(SalesTypeCode::Credit);
    const std::vector<Value> closed = closedSaleValues();
    // Values are bound by position. The dates text closes the WHERE clause of each query, so the
    // two days and then the values of closedSaleCondition must follow the query's own values; a
    // placeholder added after it would take the wrong value.
    const auto withDays = [&](std::vector<Value> v) {
        v.insert(v.end(), {input.firstDay(), input.lastDay()});
        v.insert(v.end(), closed.begin(), closed.end());
        return v;
    };
    // Lines on account 0 post on the default sales account, when there is one.
    const Value defaultSalesAccount = options.value(QStringLiteral("SalesAccount"));
    // Read twice, for the group of omitted lines and in the sales loop, so a line on account 0 is
    // either posted or named, not both.
    const bool zeroPosts = isAccount(defaultSalesAccount);
    std::vector<LeftOutGroup> omitted;
    omitted.push_back(linesWithoutSalesAccount(
        db, QStringLiteral("Sales.SalesStatus = ? AND Sales.SalesType IN (?, ?)") + dates,
        withDays({unsettled, completed, credit}), false));
    // Lines on account 0 wait for the default sales account: named under
    // that setting's label, as the other settings are.
    if (!zeroPosts) {
        LeftOutGroup zero = linesOnAccountZero(
            db, QStringLiteral("Sales.SalesStatus = ? AND Sales.SalesType IN (?, ?)") + dates,
            withDays({unsettled, completed, credit}));
        zero.heading = settingHeading(settingLabel(QStringLiteral("SalesAccount"), QString()), defaultSalesAccount,
                                      QStringLiteral("salgslinjene"));
        omitted.push_back(std::move(zero));
    }

    // The test for >= 0 also drops Null, as a comparison with Null is not true in SQL;
    // linesWithoutSalesAccount above has those lines. The two transaction types stand first in the
    // WHERE and so come first among the values.
    auto sales = db.OpenRecordset(
        QStringLiteral("SELECT SalesLines.SalesAccount, SalesLines.VatCode, SUM(SalesLines.Amount), Sales.SalesDate "
                       "FROM Sales JOIN SalesLines ON Sales.ID = SalesLines.SalesID "
                       "WHERE SalesLines.TransType IN (?, ?) AND SalesLines.SalesAccount >= 0 "
                       "AND Sales.SalesStatus = ? AND Sales.SalesType IN (?, ?)")
            + dates
            + QStringLiteral(" GROUP BY Sales.SalesDate, SalesLines.SalesAccount, SalesLines.VatCode "
                             "ORDER BY Sales.SalesDate, SalesLines.SalesAccount, SalesLines.VatCode"),
        withDays({code(TransTypeCode::Product), code(TransTypeCode::ReturnToStock), unsettled, completed, credit}),
        dbOpenForwardOnly);
    // Tested before the loop, so a group whose sum is 0, or one on account 0 with nowhere to post,
    // still counts.
    if (!sales->Eof())
        GlobalSalesFound = true;
    for (; !sales->Eof(); sales->MoveNext()) {
        // Returns can cancel a day's sales on one account and tax code: 100 and -100 give no line.
        // Rounding before the test also keeps a remainder of adding doubles, such as 0.001, from
        // producing one.
        const double sum = roundToCents(sales->value(2).toDouble());
        if (sum == 0)
            continue;
        const Value account = sales->value(0);
        // The query lets through no negative account, so whatever is not above 0 here is account
        // 0.
        if (account.toInteger() > 0)
            lines.write(sales->value(3), Value("Salg"), account, sum);
        else if (zeroPosts)
            lines.write(sales->value(3), Value("Salg"), defaultSalesAccount, sum);
    }
    sales.reset();

    // The rounding lines of the days, summed by `by` (a column of Sales),
    // which the query gives first.
    const auto roundingBy = [&](const QString &by) {
        // A column name cannot be bound as a value, so it is put into the text; both callers pass
        // a fixed name. Rounding lines are known by their product ID together with the Text type.
        return db.OpenRecordset(
            QStringLiteral("SELECT %1, SUM(SalesLines.Amount) "
                           "FROM Sales JOIN SalesLines ON Sales.ID = SalesLines.SalesID "
                           "WHERE SalesLines.ProductID = ? AND SalesLines.TransType = ? "
                           "AND Sales.SalesStatus = ? AND Sales.SalesType IN (?, ?)")
                    .arg(by)
                + dates + QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(by),
            withDays({Value("Avrunding"), code(TransTypeCode::Text), unsettled, completed, credit}),
            dbOpenForwardOnly);
    };
    const Value roundingAccount = options.value(QStringLiteral("Long1"));
    if (isAccount(roundingAccount)) {
        for (auto rounding = roundingBy(QStringLiteral("Sales.SalesDate")); !rounding->Eof(); rounding->MoveNext()) {
            const double sum = roundToCents(rounding->value(1).toDouble());
            if (sum != 0)
                lines.write(rounding->value(0), Value("Avrunding"), roundingAccount, sum);
        }
    } else {
        // Without its account the rounding is named sale by sale.
        auto each = roundingBy(QStringLiteral("Sales.ID"));
        LeftOutGroup group{settingHeading(settingLabel(QStringLiteral("Long1")), roundingAccount,
                                          QStringLiteral("avrundingene")),
                           {}};
        // Summed per sale, 0.40 on one receipt and -0.40 on another are both named, where a sum
        // per day would hide them. Rounding serves the test only; the group gets the sum as read.
        for (; !each->Eof(); each->MoveNext()) {
            const double sum = each->value(1).isNull() ? 0.0 : each->value(1).toDouble();
            if (roundToCents(sum) != 0)
                group.lines.push_back({QStringLiteral("Bong nr. %1: avrunding").arg(each->value(0).toInteger()), sum});
        }
        // Added even when no sale had rounding, so a reader of leftOut must expect groups without
        // lines.
        omitted.push_back(std::move(group));
    }

    // Here the sales types stand before the status, so the values go in as completed, credit,
    // unsettled. The query takes every transaction type; the loop picks out the tenders.
    auto tenders = db.OpenRecordset(
        QStringLiteral("SELECT SalesLines.TransType, SUM(SalesLines.Amount), Sales.SalesDate "
                       "FROM Sales JOIN SalesLines ON Sales.ID = SalesLines.SalesID "
                       "WHERE Sales.SalesType IN (?, ?) AND Sales.SalesStatus = ?")
            + dates
            + QStringLiteral(" GROUP BY Sales.SalesDate, SalesLines.TransType "
                             "ORDER BY Sales.SalesDate, SalesLines.TransType"),
        withDays({completed, credit, unsettled}), dbOpenForwardOnly);
    const std::vector<TenderWithoutAccount> withoutAccount = unpostedTenders(options);
    for (; !tenders->Eof(); tenders->MoveNext()) {
        const Value type = tenders->value(0);
        const TenderKind *kind = type.isNull() ? nullptr : tenderKind(type.toInteger());
        if (!kind || std::any_of(withoutAccount.begin(), withoutAccount.end(),
                                 [&type](const TenderWithoutAccount &t) { return t.transType == type.toInteger(); }))
            continue;
        const Value text = kind->text ? Value(kind->text) : options.value(QString::fromLatin1(kind->name));
        // A sum of 0 is not skipped: write puts the account on the debit side with the amount 0.
        lines.write(tenders->value(2), text, options.value(QString::fromLatin1(kind->account)),
                    roundToCents(tenders->value(1).toDouble()));
    }
    tenders.reset();
    // Per account setting, named by its label as the settings window shows
    // it; the payment keys without a setting of their own together.
    std::vector<std::pair<QString, std::vector<TenderWithoutAccount>>> bySetting;
    // Groups form in order of type number. With CashAccount unset, Cash and Change fall into one
    // group, and the keys without a table row gather under the empty column name.
    for (const TenderWithoutAccount &t : withoutAccount) {
        const TenderKind *kind = tenderKind(t.transType);
        const QString column = kind ? QString::fromLatin1(kind->account) : QString();
        auto same = std::find_if(bySetting.begin(), bySetting.end(), [&column](const auto &g) { return g.first == column; });
        // Inserting may move the vector's elements and make the old iterator invalid, so the one
        // returned by insert is used from here.
        if (same == bySetting.end())
            same = bySetting.insert(bySetting.end(), {column, {}});
        same->second.push_back(t);
    }
    for (const auto &[column, kinds] : bySetting) {
        LeftOutGroup group = tendersWithoutAccount(db, QStringLiteral("Sales.SalesStatus = ? AND Sales.SalesType IN (?, ?)") + dates,
                                                   withDays({unsettled, completed, credit}), kinds);
        // A column name is present only when the kind has a table row, which is why the pointer
        // below can be used without a test. The other group keeps the heading
        // tendersWithoutAccount gave it.
        if (!column.isEmpty()) {
            const TenderKind *kind = tenderKind(kinds.front().transType);
            const Value value = options.value(column);
            const QString label =
                settingLabel(column, kind->name ? NullToSpace(options.value(QString::fromLatin1(kind->name))) : QString());
            group.heading = settingHeading(label, value, QStringLiteral("betalingene"));
        }
        omitted.push_back(std::move(group));
    }

    // The account sales go on the ledger account the shop sets for them
    // (Options.DetailedCustomerTransactionsAccount): the file's account
    // fields take ledger accounts only. Without one they are left out, and
    // the operator hears which.
    const qint64 ledger = ledgerAccount(options.value(QStringLiteral("DetailedCustomerTransactionsAccount"))).value_or(0);
    // Both branches bind these same three types, so what is posted with a ledger account is what
    // gets named without one.
    const std::vector<Value> accountTypes{code(TransTypeCode::Credit), code(TransTypeCode::AdvancePayment),
                                          code(TransTypeCode::InvoicePayment)};
    // With a ledger account the lines are summed per day and type. Without it they are read one by
    // one, since a sum would lose the receipt and customer the operator needs.
    if (ledger > 0) {
        auto accountSales = db.OpenRecordset(
            QStringLiteral("SELECT SalesLines.TransType, SUM(SalesLines.Amount), Sales.SalesDate "
                           "FROM Sales JOIN SalesLines ON Sales.ID = SalesLines.SalesID "
                           "WHERE SalesLines.TransType IN (?, ?, ?) AND Sales.SalesType IN (?, ?) AND Sales.SalesStatus = ?")
                + dates
                + QStringLiteral(" GROUP BY Sales.SalesDate, SalesLines.TransType "
                                 "ORDER BY Sales.SalesDate, SalesLines.TransType"),
            withDays({accountTypes[0], accountTypes[1], accountTypes[2], completed, credit, unsettled}),
            dbOpenForwardOnly);
        for (; !accountSales->Eof(); accountSales->MoveNext()) {
            const double sum = roundToCents(accountSales->value(1).toDouble());
            if (sum == 0)
                continue;
            lines.write(accountSales->value(2), Value(accountSaleText(accountSales->value(0).toInteger())),
                        Value(ledger), sum);
        }
    } else {
        auto accountSales = db.OpenRecordset(
            QStringLiteral("SELECT Sales.ID, SalesLines.TransType, SalesLines.Amount, Sales.CustomerID "
                           "FROM Sales JOIN SalesLines ON Sales.ID = SalesLines.SalesID "
                           "WHERE SalesLines.TransType IN (?, ?, ?) AND Sales.SalesType IN (?, ?) AND Sales.SalesStatus = ?")
                + dates + QStringLiteral(" ORDER BY Sales.ID, SalesLines.LineNo, SalesLines.ID"),
            withDays({accountTypes[0], accountTypes[1], accountTypes[2], completed, credit, unsettled}),
            dbOpenForwardOnly);
        LeftOutGroup group{settingHeading(settingLabel(QStringLiteral("DetailedCustomerTransactionsAccount")),
                                          options.value(QStringLiteral("DetailedCustomerTransactionsAccount")),
                                          QStringLiteral("kundelinjene")),
                           {}};
        for (; !accountSales->Eof(); accountSales->MoveNext()) {
            // A Null amount counts as 0 and is passed over, as is one that rounds to 0.
            const double amount = accountSales->value(2).isNull() ? 0.0 : accountSales->value(2).toDouble();
            if (roundToCents(amount) == 0)
                continue;
            // Gives for example "Bong nr. 12: Kredittsalg kunde 1001". Text and customer go in
            // through one arg call, so a percent sign in the customer's number is not read as a
            // placeholder.
            group.lines.push_back({QStringLiteral("Bong nr. %1: %2 kunde %3")
                                       .arg(accountSales->value(0).toInteger())
                                       .arg(accountSaleText(accountSales->value(1).toInteger()),
                                            NullToSpace(accountSales->value(3)).trimmed()),
                                   amount, accountSales->value(1).toInteger() == code(TransTypeCode::Credit)});
        }
        omitted.push_back(std::move(group));
    }
    if (leftOut)
        *leftOut = std::move(omitted);
    return true;
}

} // namespace br
