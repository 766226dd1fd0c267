#pragma once

#include "BalancedDay.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

// Random days of sales as the till writes them, for the balance checks of
// every day-end road: 1 to 12 sales of every kind the till stores (cash with
// change, bank card, card and cash, the named cards, IOU notes, credit sales
// paid in full or in part, advance payments, invoice payments, returns,
// discounts with quantities, rounding up and down, two tax codes), the
// dialog's counted figures, and beside them what makes a day hard: another
// till's sale that is still open, days of payments alone, loans with an
// advance payment, and lines whose product names no sales account. A day is
// made from its seed alone, so a failing day is made again from the seed
// the failure prints.
namespace br::test {

// The settings every random day is posted with: the balanced day's, with a
// second named card and the accounts the sample company holds.
inline std::vector<std::pair<QString, Value>> randomDayOptions()
{
    std::vector<std::pair<QString, Value>> o = balancedDayOptions();
    for (auto &[column, value] : o) {
        if (column == QLatin1String("IOUAccount"))
            value = 2400;
    }
    o.emplace_back(QStringLiteral("Card3Account"), 1950);
    o.emplace_back(QStringLiteral("Card3Name"), QStringLiteral("Gavekort"));
    return o;
}

// A product line the vouchers leave out: its product names no sales account.
struct LeftOutLine
{
    int sale = 0;
    QString product;
    qint64 amount = 0; // øre
};

struct RandomDay
{
    quint64 seed = 0;
    qint32 date = 0; // yyyymmdd
    int roundOff = 3; // Options.RoundOff
    bool creditToOrder = false;
    bool details = false;      // the till's Visma day-end: detailed payments
    bool answerLeftOut = true; // the answer to the question about lines left out
    double cashDifference = 0;
    std::map<int, QString> counted; // the dialog's boxes 12 to 21
    BalancedDay rows;
    std::vector<LeftOutLine> leftOut; // in closed, posted sales
    std::vector<int> openSales;       // another till's, not closed
    std::vector<int> loans;
    QStringList kinds; // one per sale, for the listing

    // What the closed completed and credit sales hold, in øre as the money
    // moved: the tenders by kind (TransType; change counts as cash, 10), and
    // per customer what the day pays towards the customer's account
    // (advance payments, invoice payments and the tenders of credit sales).
    std::map<int, qint64> tenders;
    std::map<QString, qint64> paidOnAccount;
    // Per credit sale: what the customer owes for it in all (products and
    // rounding: its credit line and the tenders together).
    std::map<int, qint64> creditSaleTotal;

    qint64 leftOutTotal() const
    {
        qint64 sum = 0;
        for (const LeftOutLine &l : leftOut)
            sum += l.amount;
        return sum;
    }
    bool hasLeftOut() const { return !leftOut.empty(); }

    // What sets the day apart, in short: "open sale, left out, loan,
    // payments only, details, credit to order".
    QString traits() const
    {
        QStringList t;
        if (!openSales.empty())
            t << QStringLiteral("open sale");
        if (hasLeftOut())
            t << QStringLiteral("left out");
        if (!loans.empty())
            t << QStringLiteral("loan");
        if (kinds.filter(QRegularExpression(QStringLiteral("^(cash|card|IOU|credit|return)"))).isEmpty())
            t << QStringLiteral("payments only");
        if (details)
            t << QStringLiteral("details");
        if (creditToOrder)
            t << QStringLiteral("credit to order");
        return t.join(QStringLiteral(", "));
    }

    // The day, line by line, for a failure message.
    QString listing() const
    {
        QStringList out;
        out << QStringLiteral("seed %1, date %2, RoundOff %3, CreditToOrder %4, details %5, left-out answer %6, "
                              "cash difference %7, counted %8")
                   .arg(seed)
                   .arg(date)
                   .arg(roundOff)
                   .arg(creditToOrder)
                   .arg(details)
                   .arg(answerLeftOut ? "Yes" : "No")
                   .arg(cashDifference)
                   .arg([this] {
                       QStringList c;
                       for (const auto &[box, text] : counted)
                           c << QStringLiteral("%1='%2'").arg(box).arg(text);
                       return c.join(' ');
                   }());
        qsizetype kind = 0;
        for (const DayColumns &sale : rows.sales) {
            QStringList s;
            for (const auto &[column, value] : sale)
                s << column + '=' + (value.isNull() ? QStringLiteral("Null") : value.toText());
            out << QStringLiteral("  sale [%1] %2").arg(kind < kinds.size() ? kinds[kind] : QString(), s.join(' '));
            ++kind;
            const qint64 id = sale.front().second.toInteger();
            for (const DayColumns &line : rows.lines) {
                if (line[1].second.toInteger() != id)
                    continue;
                QStringList l;
                for (const auto &[column, value] : line) {
                    if (column == QLatin1String("SalesID") || column == QLatin1String("SalesDate"))
                        continue;
                    l << column + '=' + (value.isNull() ? QStringLiteral("Null") : value.toText());
                }
                out << QStringLiteral("    ") + l.join(' ');
            }
        }
        return out.join('\n');
    }
};

namespace randomday {

inline double kroner(qint64 ore) { return double(ore) / 100.0; }

// The amount as the dialog shows it: "1234,50".
inline QString boxText(qint64 ore)
{
    return QString::number(kroner(ore), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Half to even, as the till rounds a sale's total.
inline qint64 roundTo(qint64 ore, qint64 unit)
{
    if (unit <= 1)
        return ore;
    const qint64 sign = ore < 0 ? -1 : 1;
    const qint64 a = ore * sign;
    qint64 q = a / unit;
    const qint64 r = a % unit;
    if (2 * r > unit || (2 * r == unit && q % 2 == 1))
        ++q;
    return sign * q * unit;
}

class Maker
{
public:
    Maker(quint64 seed, int firstSale, qint32 date) : m_rng(seed), m_sale(firstSale)
    {
        m_day.seed = seed;
        m_day.date = date;
    }

    RandomDay make()
    {
        RandomDay &d = m_day;
        const int roundOffs[] = {3, 3, 1, 2, 0};
        d.roundOff = roundOffs[pick(5)];
        d.creditToOrder = chance(30);
        d.details = chance(40);
        d.answerLeftOut = chance(70);
        m_leftOutDay = chance(15);

        // Most days mix every kind; some hold payments alone (their vouchers
        // are tenders and rounding only).
        const bool paymentsOnly = chance(8);
        const int sales = paymentsOnly ? 1 + pick(3) : 1 + pick(12);
        for (int i = 0; i < sales; ++i) {
            if (paymentsOnly)
                chance(50) ? invoicePayment() : advancePayment();
            else
                anySale();
        }
        if (chance(15))
            openSaleOfAnotherTill();
        if (chance(5))
            loanWithAdvancePayment();
        dialog();
        return std::move(m_day);
    }

private:
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_rng)); }
    qint64 between(qint64 low, qint64 high) { return std::uniform_int_distribution<qint64>(low, high)(m_rng); }
    bool chance(int percent) { return pick(100) < percent; }

    qint64 unit() const
    {
        switch (m_day.roundOff) {
        case 1: return 10;
        case 2: return 50;
        case 3: return 100;
        default: return 1;
        }
    }

    QString customer() { return chance(50) ? QStringLiteral("10001") : QStringLiteral("10002"); }

    // ---- Rows ----

    int startSale(int type, const QString &customer, const QString &kind, const QString &point = QStringLiteral("Kasse 1"))
    {
        const int id = ++m_sale;
        m_lineNo = 0;
        m_day.rows.sales.push_back(
            {{QStringLiteral("ID"), id},
             {QStringLiteral("SalesType"), type},
             {QStringLiteral("SalesStatus"), 0},
             {QStringLiteral("SalesDate"), m_day.date},
             {QStringLiteral("SalesTime"), 900 + int(m_day.rows.sales.size())},
             {QStringLiteral("PointID"), point},
             {QStringLiteral("DayEndNo"), 0},
             {QStringLiteral("CustomerID"), customer.isEmpty() ? Value(0) : Value(customer)},
             {QStringLiteral("CustomerName"), customer.isEmpty() ? QStringLiteral("Kontant") : customerName(customer)}});
        m_day.kinds << kind;
        return id;
    }

    static QString customerName(const QString &id)
    {
        return id == QLatin1String("10001") ? QStringLiteral("Nordlys Bygg AS") : QStringLiteral("Fjellheim Elektro");
    }

    void line(int sale, int type, qint64 amount, DayColumns more)
    {
        DayColumns l{{QStringLiteral("ID"), ++m_lineId},
                     {QStringLiteral("SalesID"), sale},
                     {QStringLiteral("LineNo"), ++m_lineNo},
                     {QStringLiteral("TransType"), type},
                     {QStringLiteral("Amount"), kroner(amount)},
                     {QStringLiteral("SalesDate"), m_day.date},
                     {QStringLiteral("SalesTime"), 900}};
        l.insert(l.end(), more.begin(), more.end());
        m_day.rows.lines.push_back(std::move(l));
    }

    // A text line of the close: "Avrunding", "TOTAL", "Herav MVA".
    void textLine(int sale, const QString &text, qint64 amount)
    {
        line(sale, 0, amount,
             {{QStringLiteral("ProductID"), text}, {QStringLiteral("Description"), text},
              {QStringLiteral("Qty"), 1.0}, {QStringLiteral("Price"), kroner(amount)},
              {QStringLiteral("Discount"), 0.0}});
    }

    // A tender as the till stores it: the money taken in is negative.
    void tenderLine(int sale, int type, qint64 taken, const QString &product)
    {
        line(sale, type, -taken,
             {{QStringLiteral("ProductID"), product}, {QStringLiteral("Description"), product},
              {QStringLiteral("Qty"), -1.0}, {QStringLiteral("Price"), kroner(taken)},
              {QStringLiteral("Discount"), 0.0}});
    }

    // Product lines: A1 on 3000 at 25 %, B7 on 3100 at 15 %; a quantity of
    // 1 to 4 (negative for a return), a price to the øre, now and then a
    // discount. Now and then, on a day that has them, a line whose product
    // names no sales account (-1 or Null). Returns the total.
    qint64 products(int sale, bool returned, bool mayLeaveOut = true)
    {
        const int count = 1 + pick(3);
        qint64 total = 0;
        for (int i = 0; i < count; ++i) {
            const bool a1 = chance(60);
            const QString product = a1 ? QStringLiteral("A1") : QStringLiteral("B7");
            const int vatCode = a1 ? 3 : 5;
            const double rate = a1 ? 25 : 15;
            const qint64 price = between(500, 60000);
            const int qty = (1 + (chance(40) ? pick(4) : 0)) * (returned ? -1 : 1);
            const double discount = chance(30) ? std::vector<double>{5, 10, 12.5, 25, 33}[pick(5)] : 0.0;
            const qint64 gross = price * qty;
            const qint64 amount = std::llround(double(gross) * (100.0 - discount) / 100.0);
            Value account = a1 ? 3000 : 3100;
            if (mayLeaveOut && m_leftOutDay && chance(35)) {
                account = chance(50) ? Value(-1) : Value::null();
                m_day.leftOut.push_back({sale, product, amount});
            }
            const double net = std::round(double(amount) / (100.0 + rate) * 100.0);
            line(sale, returned ? 2 : 1, amount,
                 {{QStringLiteral("ProductID"), product},
                  {QStringLiteral("Description"), QStringLiteral("Vare ") + product},
                  {QStringLiteral("Factor"), 0.0},
                  {QStringLiteral("Qty"), double(qty)},
                  {QStringLiteral("Price"), kroner(price)},
                  {QStringLiteral("OriginalPrice"), kroner(price)},
                  {QStringLiteral("Discount"), discount},
                  {QStringLiteral("DiscountAmount"), kroner(gross - amount)},
                  {QStringLiteral("CostPrice"), kroner(price / 2)},
                  {QStringLiteral("VATCode"), vatCode},
                  {QStringLiteral("VATAmount"), kroner(amount - qint64(net))},
                  {QStringLiteral("SalesAccount"), account},
                  {QStringLiteral("DebitCostAccount"), 0},
                  {QStringLiteral("CreditCostAccount"), 0}});
            total += amount;
        }
        return total;
    }

    // The close: rounding, TOTAL, the VAT, and the change row.
    void close(int sale, qint64 total, qint64 rounded, qint64 change)
    {
        if (rounded != total)
            textLine(sale, QStringLiteral("Avrunding"), rounded - total);
        textLine(sale, QStringLiteral("TOTAL"), rounded);
        textLine(sale, QStringLiteral("Herav MVA"), rounded / 5);
        if (change != 0) {
            line(sale, 11, change,
                 {{QStringLiteral("ProductID"), QStringLiteral("Tilbake")},
                  {QStringLiteral("Description"), QStringLiteral("Tilbake")},
                  {QStringLiteral("Qty"), -1.0}, {QStringLiteral("Price"), kroner(-change)},
                  {QStringLiteral("Discount"), 0.0}});
            m_day.tenders[10] -= change;
        }
    }

    void took(int type, qint64 amount) { m_day.tenders[type == 11 ? 10 : type] += amount; }

    // Cash for `due`, with change when the customer hands over more.
    void payCash(int sale, qint64 due, qint64 total, qint64 rounded)
    {
        qint64 given = due;
        if (due > 0 && chance(60)) {
            const qint64 notes[] = {5000, 10000, 20000, 50000, 100000};
            const qint64 note = notes[pick(5)];
            given = (due + note - 1) / note * note;
        }
        tenderLine(sale, 10, given, QStringLiteral("Kontant"));
        took(10, given);
        close(sale, total, rounded, given - due);
    }

    // ---- Sales ----

    void anySale()
    {
        switch (pick(13)) {
        case 0: case 1: cashSale(); break;
        case 2: cardSale(12); break;
        case 3: cardAndCash(); break;
        case 4: cardSale(chance(50) ? 21 : 23); break;
        case 5: iouAndCash(); break;
        case 6: creditSale(false); break;
        case 7: creditSale(true); break;
        case 8: advancePayment(); break;
        case 9: invoicePayment(); break;
        case 10: returnSale(); break;
        case 11: cashSale(customer()); break;
        default: cardSale(12, customer()); break;
        }
    }

    void cashSale(const QString &cust = QString())
    {
        const int id = startSale(1, cust, QStringLiteral("cash"));
        const qint64 total = products(id, false);
        const qint64 rounded = roundTo(total, unit());
        payCash(id, rounded, total, rounded);
    }

    void cardSale(int type, const QString &cust = QString())
    {
        const int id = startSale(1, cust, QStringLiteral("card %1").arg(type));
        const qint64 total = products(id, false);
        const qint64 rounded = roundTo(total, unit());
        tenderLine(id, type, rounded, type == 12 ? QStringLiteral("Bankkort") : QStringLiteral("Kort"));
        took(type, rounded);
        close(id, total, rounded, 0);
    }

    void cardAndCash()
    {
        const int id = startSale(1, QString(), QStringLiteral("card and cash"));
        const qint64 total = products(id, false);
        const qint64 rounded = roundTo(total, unit());
        const qint64 card = between(1, rounded - 1) / 100 * 100;
        tenderLine(id, 12, card, QStringLiteral("Bankkort"));
        took(12, card);
        payCash(id, rounded - card, total, rounded);
    }

    void iouAndCash()
    {
        const int id = startSale(1, QString(), QStringLiteral("IOU and cash"));
        const qint64 total = products(id, false);
        const qint64 rounded = roundTo(total, unit());
        const qint64 note = std::min<qint64>(rounded, between(1, 20) * 1000);
        tenderLine(id, 16, note, QStringLiteral("Tilgodelapp"));
        took(16, note);
        if (note < rounded)
            payCash(id, rounded - note, total, rounded);
        else
            close(id, total, rounded, 0);
    }

    void returnSale()
    {
        const int id = startSale(1, QString(), QStringLiteral("return"));
        const qint64 total = products(id, true);
        const qint64 rounded = roundTo(total, unit());
        tenderLine(id, 10, rounded, QStringLiteral("Kontant")); // paid back: a positive line
        took(10, rounded);
        close(id, total, rounded, 0);
    }

    // A credit sale to a customer; partly paid, the deposit first in cash or
    // by card, the rest on credit.
    void creditSale(bool partlyPaid)
    {
        const QString cust = customer();
        const int id = startSale(2, cust, partlyPaid ? QStringLiteral("credit, partly paid") : QStringLiteral("credit"));
        // Its products may go to an order, which needs no sales account:
        // none is left out here.
        const qint64 total = products(id, false, false);
        const qint64 rounded = roundTo(total, unit());
        qint64 paid = 0;
        if (partlyPaid && rounded > 200) {
            paid = between(1, rounded / 100 - 1) * 100;
            const int type = chance(60) ? 10 : 12;
            tenderLine(id, type, paid, type == 10 ? QStringLiteral("Kontant") : QStringLiteral("Bankkort"));
            took(type, paid);
            m_day.paidOnAccount[cust] += paid;
        }
        line(id, 13, -(rounded - paid),
             {{QStringLiteral("ProductID"), QStringLiteral("Kreditt")},
              {QStringLiteral("Description"), cust + QStringLiteral(" ") + customerName(cust).toUpper()},
              {QStringLiteral("Qty"), -1.0}, {QStringLiteral("Price"), kroner(rounded - paid)},
              {QStringLiteral("Discount"), 0.0}});
        m_day.creditSaleTotal[id] = rounded;
        close(id, total, rounded, 0);
    }

    // An account line (advance or invoice payment) of `amount`, paid in cash
    // with change or by card; the total is rounded as any other.
    void accountPayment(int type, const QString &kind)
    {
        const QString cust = customer();
        const int id = startSale(1, cust, kind);
        const qint64 amount = chance(50) ? between(1, 40) * 5000 : between(1000, 200000);
        DayColumns more{{QStringLiteral("ProductID"), type == 14 ? QStringLiteral("Forskudd") : QStringLiteral("Betaling")},
                        {QStringLiteral("Description"),
                         type == 14 ? QStringLiteral("Forskudd") : QStringLiteral("Betaling, ref.: F-%1").arg(id)},
                        {QStringLiteral("Qty"), 1.0}, {QStringLiteral("Price"), kroner(amount)},
                        {QStringLiteral("Discount"), 0.0}};
        if (type == 15)
            more.emplace_back(QStringLiteral("String1"), QStringLiteral("F-%1").arg(id));
        line(id, type, amount, more);
        m_day.paidOnAccount[cust] += amount;
        const qint64 rounded = roundTo(amount, unit());
        if (chance(70)) {
            payCash(id, rounded, amount, rounded);
        } else {
            const int card = chance(50) ? 12 : 21;
            tenderLine(id, card, rounded, QStringLiteral("Kort"));
            took(card, rounded);
            close(id, amount, rounded, 0);
        }
    }

    void advancePayment() { accountPayment(14, QStringLiteral("advance payment")); }
    void invoicePayment() { accountPayment(15, QStringLiteral("invoice payment")); }

    // Another till's sale of the same day: a card part approved (which marks
    // the sale completed at once), the rest not yet paid, no close.
    void openSaleOfAnotherTill()
    {
        const int id = startSale(1, QString(), QStringLiteral("open, another till"), QStringLiteral("Kasse 2"));
        const qint64 total = products(id, false, false);
        const qint64 card = std::max<qint64>(100, total / 200 * 100);
        tenderLine(id, 12, card, QStringLiteral("Bankkort"));
        m_day.openSales.push_back(id);
    }

    // A loan to a customer with a deposit in cash: the products go to the
    // order, the deposit is an advance payment.
    void loanWithAdvancePayment()
    {
        const QString cust = customer();
        const int id = startSale(4, cust, QStringLiteral("loan with advance payment"));
        const qint64 total = products(id, false, false);
        const qint64 deposit = between(1, 10) * 5000;
        line(id, 14, deposit,
             {{QStringLiteral("ProductID"), QStringLiteral("Forskudd")}, {QStringLiteral("Description"), QStringLiteral("Forskudd")},
              {QStringLiteral("Qty"), 1.0}, {QStringLiteral("Price"), kroner(deposit)}, {QStringLiteral("Discount"), 0.0}});
        tenderLine(id, 10, deposit, QStringLiteral("Kontant"));
        textLine(id, QStringLiteral("TOTAL"), deposit);
        (void)total;
        m_day.loans.push_back(id);
    }

    // The dialog: the cash counted off by a difference now and then; each
    // card box typed as the day holds it, left empty, mistyped or off.
    void dialog()
    {
        RandomDay &d = m_day;
        d.cashDifference = chance(30) ? kroner(between(-5000, 5000)) : 0.0;
        for (int box = 12; box <= 21; ++box)
            d.counted[box] = QString();
        const std::pair<int, int> boxes[] = {{12, 12}, {13, 21}, {15, 23}, {19, 16}};
        for (const auto &[box, type] : boxes) {
            const auto it = d.tenders.find(type);
            const qint64 held = it == d.tenders.end() ? 0 : it->second;
            switch (pick(4)) {
            case 0: d.counted[box] = QString(); break;
            case 1: d.counted[box] = boxText(held) + QStringLiteral("x"); break;
            case 2: d.counted[box] = boxText(held + between(-3000, 3000)); break;
            default: d.counted[box] = boxText(held); break;
            }
        }
        // The credit-sale box counts no money.
        d.counted[18] = chance(50) ? QString() : boxText(between(0, 100000));
    }

    std::mt19937_64 m_rng;
    int m_sale;
    int m_lineId = 0;
    int m_lineNo = 0;
    bool m_leftOutDay = false;
    RandomDay m_day;
};

} // namespace randomday

// The day of this seed. Its sales are numbered from `firstSale` + 1 and its
// lines from 1; `date` is its yyyymmdd.
inline RandomDay randomDay(quint64 seed, int firstSale = 1000, qint32 date = BalancedDate)
{
    return randomday::Maker(seed, firstSale, date).make();
}

// The seed of day `n` of a run from `base`: each day is made again alone.
inline quint64 randomDaySeed(quint64 base, int n)
{
    std::seed_seq seq{std::uint32_t(base), std::uint32_t(base >> 32), std::uint32_t(n)};
    std::uint32_t out[2];
    seq.generate(out, out + 2);
    return (quint64(out[0]) << 32) | out[1];
}

} // namespace br::test
