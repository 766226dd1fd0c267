#pragma once

#include "base/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

// A shop's day of sales that every day-end road posts (the till's Visma and
// GLOBAL day-ends, the server's Visma and SAP roads), and readers of what
// the roads write that add up each voucher's sides, so that each road's
// tests check the same promise: every voucher balances to the øre.
namespace br::test {

using DayColumns = std::vector<std::pair<QString, Value>>;

struct BalancedDay
{
    std::vector<DayColumns> sales;
    std::vector<DayColumns> lines; // each sale's in LineNo order, IDs from 1
};

inline constexpr qint32 BalancedDate = 20240305;

// Tuesday 5 March 2024, rounded to whole kroner:
// - 201 cash with change, rounded up 0,15;
// - 202 the bank card and an IOU note;
// - 203 a credit sale to 10001 rounded up 0,10 (256,90 to 257,00), or with
//   `creditRounding` false a credit sale of 257,00 without rounding;
// - 204 a credit sale to 10002, partly paid in cash, rounded up 0,40;
// - 205 an invoice paid by 10001 in cash, rounded up 0,40;
// - 206 cash rounded down 0,40;
// - 207 an advance payment from 10002 by the first named card;
// - 208 a product returned for cash.
// Each sale ends with its "TOTAL" line. Products are A1 and B7 on account 3000, tax code 3, priced to the øre.
inline BalancedDay balancedDay(bool creditRounding = true)
{
    BalancedDay day;
    int lineId = 0;
    const auto sale = [&](int id, int type, const QString &customer) {
        day.sales.push_back({{QStringLiteral("ID"), id}, {QStringLiteral("SalesType"), type},
                             {QStringLiteral("SalesStatus"), 0}, {QStringLiteral("SalesDate"), BalancedDate},
                             {QStringLiteral("SalesTime"), 1200},
                             {QStringLiteral("CustomerID"), customer.isEmpty() ? Value::null() : Value(customer)},
                             {QStringLiteral("CustomerName"), customer.isEmpty() ? QStringLiteral("Kontant") : customer}});
    };
    // Each sale closes with its "TOTAL" line, as the till's close writes it:
    // a day-end leaves a sale without one out as still open.
    int closing = 0;
    double total = 0;
    int lastSale = 0;
    int lineNo = 0;
    const auto line = [&](int sale, int type, double amount, DayColumns more = {}, double qty = -1) {
        lineNo = sale == lastSale ? lineNo + 1 : 1;
        lastSale = sale;
        DayColumns l{{QStringLiteral("ID"), ++lineId},     {QStringLiteral("SalesID"), sale},
                     {QStringLiteral("LineNo"), lineNo},   {QStringLiteral("TransType"), type},
                     {QStringLiteral("Amount"), amount},   {QStringLiteral("SalesDate"), BalancedDate},
                     {QStringLiteral("Qty"), qty}};
        l.insert(l.end(), more.begin(), more.end());
        day.lines.push_back(l);
        if (type == 1 || type == 2 || type == 14 || type == 15)
            total += amount;
    };
    const auto product = [&](int sale, const char *item, double qty, double amount) {
        line(sale, amount < 0 ? 2 : 1, amount,
             {{QStringLiteral("ProductID"), QString::fromLatin1(item)},
              {QStringLiteral("Description"), QStringLiteral("Vare ") + QString::fromLatin1(item)},
              {QStringLiteral("Price"), std::fabs(amount / qty)},
              {QStringLiteral("Discount"), 0.0},
              {QStringLiteral("VATCode"), 3},
              {QStringLiteral("SalesAccount"), 3000},
              {QStringLiteral("CostPrice"), 0.0}},
             qty);
    };
    const auto rounding = [&](int sale, double amount) {
        line(sale, 0, amount,
             {{QStringLiteral("ProductID"), QStringLiteral("Avrunding")},
              {QStringLiteral("Description"), QStringLiteral("Avrunding")}},
             0);
        total += amount;
    };

    const auto close = [&] {
        if (closing == 0)
            return;
        line(closing, 0, total,
             {{QStringLiteral("ProductID"), QStringLiteral("TOTAL")},
              {QStringLiteral("Description"), QStringLiteral("TOTAL")}},
             1);
        closing = 0;
    };
    const auto open = [&](int id, int type, const QString &customer) {
        close();
        sale(id, type, customer);
        closing = id;
        total = 0;
    };

    open(201, 1, {});
    product(201, "A1", 2, 99.90);
    product(201, "B7", 1, 56.95);
    rounding(201, 0.15);
    line(201, 10, -200);
    line(201, 11, 43);

    open(202, 1, {});
    product(202, "A1", 1, 249);
    line(202, 12, -200);
    line(202, 16, -49);

    open(203, 2, QStringLiteral("10001"));
    if (creditRounding) {
        product(203, "B7", 1, 256.90);
        rounding(203, 0.10);
    } else {
        product(203, "B7", 1, 257);
    }
    line(203, 13, -257);

    open(204, 2, QStringLiteral("10002"));
    product(204, "A1", 1, 119.60);
    rounding(204, 0.40);
    line(204, 10, -20);
    line(204, 13, -100);

    open(205, 1, QStringLiteral("10001"));
    line(205, 15, 479.60, {{QStringLiteral("String1"), QStringLiteral("F-3001")}});
    rounding(205, 0.40);
    line(205, 10, -480);

    open(206, 1, {});
    product(206, "B7", 1, 45.40);
    rounding(206, -0.40);
    line(206, 10, -50);
    line(206, 11, 5);

    open(207, 1, QStringLiteral("10002"));
    line(207, 14, 200);
    line(207, 21, -200);

    open(208, 1, {});
    product(208, "A1", -1, -125);
    line(208, 10, 125);
    close();
    return day;
}

// The settings every road posts the day with (Options columns).
inline std::vector<std::pair<QString, Value>> balancedDayOptions()
{
    return {{QStringLiteral("NextVoucherNo"), 500},
            {QStringLiteral("NextDayEndNo"), 17},
            {QStringLiteral("VoTp"), 88},
            {QStringLiteral("DeptNo"), QStringLiteral("2")},
            {QStringLiteral("SalesAccount"), 3000},
            {QStringLiteral("DefaultVATCode"), QStringLiteral("3")},
            {QStringLiteral("Long1"), 7790},
            {QStringLiteral("DifferenceAccount"), 7791},
            {QStringLiteral("CashAccount"), 1900},
            {QStringLiteral("BankAccount"), QStringLiteral("1920")},
            {QStringLiteral("Card1Account"), 1940},
            {QStringLiteral("Card1Name"), QStringLiteral("Visa")},
            {QStringLiteral("IOUAccount"), 1950},
            {QStringLiteral("IOUName"), QStringLiteral("Tilgodelapp")},
            {QStringLiteral("DefaultCustomerID"), QStringLiteral("10000")},
            {QStringLiteral("CreditToOrder"), 0},
            {QStringLiteral("CostAccounting"), 0},
            {QStringLiteral("DetailedCustomerTransactions"), false},
            {QStringLiteral("DetailedCustomerTransactionsAccount"), 1500}};
}

// The two sides of one voucher number, in øre, and the rows that name no
// account on either side (a row the accounting system cannot post).
struct VoucherSides
{
    qint64 debit = 0;
    qint64 credit = 0;
    int sideless = 0;
};

inline qint64 ore(QString amount)
{
    return std::llround(amount.replace(QLatin1Char(','), QLatin1Char('.')).toDouble() * 100);
}

inline void addRow(VoucherSides &sides, const QString &debitAccount, const QString &creditAccount, qint64 amount)
{
    const bool debit = !debitAccount.isEmpty() && debitAccount != QLatin1String("0");
    const bool credit = !creditAccount.isEmpty() && creditAccount != QLatin1String("0");
    if (debit)
        sides.debit += amount;
    if (credit)
        sides.credit += amount;
    if (!debit && !credit)
        ++sides.sideless;
}

// Each voucher row of a Visma Business voucher file ("@WaVo" block):
// row(voucher number, debit account, credit account, amount in øre).
template <class Row>
void forEachVismaVoucherRow(const QByteArray &file, Row row)
{
    bool vouchers = false;
    for (const QByteArray &raw : file.split('\n')) {
        const QString l = QString::fromLatin1(raw.trimmed());
        if (l.startsWith(QLatin1Char('@')))
            vouchers = l.startsWith(QLatin1String("@WaVo"));
        if (!vouchers || !l.startsWith(QLatin1Char('"')))
            continue;
        const QStringList v = l.mid(1, l.size() - 2).split(QStringLiteral("\" \""));
        if (v.size() >= 11)
            row(v[0], v[5], v[8], ore(v[10]));
    }
}

// Each line of a GLOBAL voucher file: row(voucher number (field 3), debit
// account, credit account, amount in øre).
template <class Row>
void forEachGlobalVoucherRow(const QByteArray &file, Row row)
{
    for (const QByteArray &raw : file.split('\n')) {
        const QStringList f = QString::fromLatin1(raw.trimmed()).split(QLatin1Char(','));
        if (f.size() >= 20)
            row(f[2], f[8], f[9], ore(f[14]));
    }
}

// The voucher rows of a Visma Business voucher file, by voucher number (VoNo).
inline std::map<QString, VoucherSides> vismaVoucherSides(const QByteArray &file)
{
    std::map<QString, VoucherSides> out;
    forEachVismaVoucherRow(file, [&out](const QString &voucher, const QString &debit, const QString &credit,
                                        qint64 amount) { addRow(out[voucher], debit, credit, amount); });
    return out;
}

// The lines of a GLOBAL voucher file, by voucher number (field 3).
inline std::map<QString, VoucherSides> globalVoucherSides(const QByteArray &file)
{
    std::map<QString, VoucherSides> out;
    forEachGlobalVoucherRow(file, [&out](const QString &voucher, const QString &debit, const QString &credit,
                                         qint64 amount) { addRow(out[voucher], debit, credit, amount); });
    return out;
}

} // namespace br::test
