#pragma once

#include "BalancedDay.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

// Random days of sales as the till writes them, for the balance checks of
// every day-end road: 1 to 12 sales of every kind the till stores (cash with
// change, bank card, card and cash, the named cards, IOU notes, credit sales
// paid in full or in part, advance payments, invoice payments, returns,
// discounts with quantities, weighed quantities, deposit slips and other
// negative prices, returns paid back in cash, to the card or as an IOU
// note, rounding up and down, two tax codes, room bills and the sale that
// settles one, goods received, quotes), the dialog's counted figures, and
// beside them what makes a day hard: another till's sale that is still
// open, an exchange that pays out cash, a sale cancelled after money was
// taken, this till's sale left open with a part paid, days of payments
// alone, loans with a deposit in cash or by card, lines whose product
// names no sales account, a payment key whose account is gone, and settings of their own (cost accounting, detailed customer
// transactions, the sample shop's tax codes and accounts). For the
// day-end server it also says what the server's own till database holds:
// the same day, another till's day of the same receipt numbers, an older
// copy or nothing; a tender account setting as Null, empty or 0, and tax
// codes the database beside the server lacks. A day is made from its seed
// alone, so a failing day is made again from the seed the failure prints.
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

// Money a closed sale took (positive) or paid out (negative), one tender
// line; the change counts as cash paid out.
struct TakenMoney
{
    int sale = 0;
    int type = 0; // TransType, change as cash (10)
    qint64 amount = 0;
    bool loan = false; // a loan's deposit: no road of types 1 and 2 posts it
};

// A sale no road takes whose money the till kept (its tender and change
// lines), which every road names under "Pengene på disse salgene er ikke
// med i dagsoppgjøret:" with its state and the money taken.
struct MoneyNotTaken
{
    int sale = 0;
    QString state;     // "avbrutt salg", "salg som ikke er avsluttet", ...
    qint64 taken = 0;  // øre, received counted positive
};

inline const QString &takenOutState()
{
    static const QString state = QString::fromUtf8("tatt ut av dagsoppgjøret, må føres på nytt");
    return state;
}

// What the day-end server's own till database holds beside the data set.
enum class ServerDatabase { SameDay, OtherTill, OlderCopy, CleanedUp };

// A customer the till that wrote the day made from its own counter, and a
// credit sale to it. Till 1 and till 2 keep registers of their own, so
// each makes its own 20005: on a day of till 2 the register beside the
// server (till 1's) holds another customer under that number.
struct TillMadeCustomer
{
    QString id = QStringLiteral("20005");
    QString name;       // as the till that wrote the day holds it
    QString serverName; // as the register beside the server holds it
    int sale = 0;
    qint64 amount = 0; // the sale's product and payment lines, øre
    // Whether the register beside the server holds the number (another
    // till's customer under serverName); when it does not, the server's
    // roads make the customer from the data set.
    bool inRegister = true;
    bool clash() const { return inRegister && name != serverName; }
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
    std::vector<int> negativeReceipts; // completed and credit sales only
    std::vector<int> exchanges;        // among them: a return and a purchase, cash paid out
    std::vector<MoneyNotTaken> notTaken; // cancelled and unfinished sales of this till
    QStringList kinds; // one per sale, for the listing

    // Settings of the day over randomDayOptions(), and what they are.
    std::vector<std::pair<QString, Value>> options;
    bool costAccounting = false;
    bool detailedCustomer = false; // Options.DetailedCustomerTransactions
    bool noCustomerLedger = false; // no DetailedCustomerTransactionsAccount
    bool sample = false;           // the sample shop's tax codes and accounts
    bool keyWithoutAccount = false; // key 2 took money, its account and name are gone since

    // A tender account setting the day holds as no account, and the Tax
    // rows beside the server (addAccountAndTaxKinds).
    struct AccountAndTaxKinds
    {
        QString goneAccount; // empty: every account as the settings give it
        QString goneAs;      // "Null", "empty" or "0"
        std::map<int, double> serverTaxRates; // TaxCode -> Rate of the till database beside the server
        bool taxCodesMissing = false;         // a code of the day's lines is not among them
    } accountKinds;

    // The till that wrote the day, and what the server's database holds.
    QString point = QStringLiteral("Kasse 1");
    ServerDatabase server = ServerDatabase::SameDay;
    BalancedDay serverRows; // OtherTill and OlderCopy

    std::optional<TillMadeCustomer> madeCustomer;

    // Every tender line of the closed sales, loans too.
    std::vector<TakenMoney> money;

    // What the closed completed and credit sales hold, in øre as the money
    // moved: the tenders by kind (TransType; change counts as cash, 10), and
    // per customer what the day pays towards the customer's account
    // (advance payments, invoice payments and the tenders of credit sales).
    std::map<int, qint64> tenders;
    std::map<QString, qint64> paidOnAccount;
    std::map<int, std::pair<QString, qint64>> paidOnAccountBySale; // the same, per sale
    // Per credit sale: what the customer owes for it in all (products and
    // rounding: its credit line and the tenders together).
    std::map<int, qint64> creditSaleTotal;
    // Credit sales that also take an advance payment on the credit.
    std::vector<int> depositsOnCredit;

    qint64 leftOutTotal() const
    {
        qint64 sum = 0;
        for (const LeftOutLine &l : leftOut)
            sum += l.amount;
        return sum;
    }
    bool hasLeftOut() const { return !leftOut.empty(); }

    // Whether a closed sale of the types a road posts is in the day: a
    // completed or credit sale (or a loan, where the road posts loans).
    bool hasPostedSale(bool loansPosted) const
    {
        for (const DayColumns &sale : rows.sales) {
            const qint64 id = sale.front().second.toInteger();
            const qint64 type = sale[1].second.toInteger();
            if (std::find(openSales.begin(), openSales.end(), id) != openSales.end())
                continue;
            if (type == 1 || type == 2 || (loansPosted && type == 4))
                return true;
        }
        return false;
    }

    // A setting as the day holds it: its own, else randomDayOptions().
    Value option(const QString &column) const;

    // The account a tender's money goes to, empty when it has none.
    QString tenderAccount(int type) const
    {
        QString column;
        switch (type) {
        case 10: case 11: column = QStringLiteral("CashAccount"); break;
        case 12: column = QStringLiteral("BankAccount"); break;
        case 16: column = QStringLiteral("IOUAccount"); break;
        default:
            if (type >= 21 && type <= 27)
                column = QStringLiteral("Card%1Account").arg(type - 20);
        }
        const Value v = column.isEmpty() ? Value::null() : option(column);
        const QString text = v.isNull() ? QString() : v.toText().trimmed();
        return text == QLatin1String("0") ? QString() : text;
    }

    // What sets the day apart, in short: "open sale, left out, loan,
    // payments only, details, credit to order".
    QString traits() const
    {
        QStringList t;
        if (!openSales.empty())
            t << QStringLiteral("open sale");
        if (!exchanges.empty())
            t << QStringLiteral("exchange");
        for (const MoneyNotTaken &m : notTaken)
            t << m.state;
        if (hasLeftOut())
            t << QStringLiteral("left out");
        if (!loans.empty())
            t << QStringLiteral("loan");
        if (kinds.filter(QRegularExpression(QStringLiteral("payment$"))).size() == kinds.size())
            t << QStringLiteral("payments only");
        if (details)
            t << QStringLiteral("details");
        if (creditToOrder)
            t << QStringLiteral("credit to order");
        if (!depositsOnCredit.empty())
            t << QStringLiteral("deposit on credit");
        if (costAccounting)
            t << QStringLiteral("cost accounting");
        if (detailedCustomer)
            t << QStringLiteral("detailed customer transactions");
        if (noCustomerLedger)
            t << QStringLiteral("no customer ledger account");
        if (sample)
            t << QStringLiteral("sample settings");
        if (keyWithoutAccount)
            t << QStringLiteral("key without account");
        if (madeCustomer)
            t << (madeCustomer->clash()        ? QStringLiteral("customer %1 made on both tills").arg(madeCustomer->id)
                  : madeCustomer->inRegister ? QStringLiteral("customer %1 made at the till").arg(madeCustomer->id)
                                             : QStringLiteral("customer %1 made at the till, not beside the server")
                                                   .arg(madeCustomer->id));
        if (!accountKinds.goneAccount.isEmpty())
            t << QStringLiteral("%1 as %2").arg(accountKinds.goneAccount, accountKinds.goneAs);
        if (accountKinds.taxCodesMissing)
            t << QStringLiteral("tax codes missing beside the server");
        switch (server) {
        case ServerDatabase::OtherTill: t << QStringLiteral("server beside another till"); break;
        case ServerDatabase::OlderCopy: t << QStringLiteral("server with an older copy"); break;
        case ServerDatabase::CleanedUp: t << QStringLiteral("server cleaned up"); break;
        default: break;
        }
        return t.join(QStringLiteral(", "));
    }

    // The day, line by line, for a failure message.
    QString listing() const
    {
        QStringList out;
        QStringList settings;
        for (const auto &[column, value] : options)
            settings << column + '=' + (value.isNull() ? QStringLiteral("Null") : value.toText());
        out << QStringLiteral("seed %1, till %2, settings: %3").arg(seed).arg(point, settings.join(' '));
        out << QStringLiteral("date %1, RoundOff %2, CreditToOrder %3, details %4, left-out answer %5, "
                              "cash difference %6, counted %7")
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

inline Value RandomDay::option(const QString &column) const
{
    for (const auto &[name, value] : options)
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return value;
    for (const auto &[name, value] : randomDayOptions())
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return value;
    return Value::null();
}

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
    Maker(quint64 seed, int firstSale, qint32 date) : m_rng(seed), m_sale(firstSale), m_firstSale(firstSale)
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
        settings();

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
        if (d.keyWithoutAccount)
            cardSale(22);
        if (chance(15))
            openSaleOfAnotherTill();
        if (chance(8))
            loanWithAdvancePayment();
        if (!paymentsOnly)
            receiptsTheRoadsSetApart();
        dialog();
        serverDatabase();
        tillMadeCustomer();
        return std::move(m_day);
    }

    // The rows alone, as another till of the same receipt numbers made them.
    BalancedDay rowsOnly(const QString &point)
    {
        m_point = point;
        m_alone = true;
        return make().rows;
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

    // ---- Settings ----

    void set(const char *column, const Value &value) { m_day.options.emplace_back(QString::fromLatin1(column), value); }

    void settings()
    {
        RandomDay &d = m_day;
        // The sample shop's: food at 15 % on tax code 31 and account 3010,
        // every card through 1940, gift cards and IOU notes on 2900, cost
        // accounting on (its cost accounts).
        d.sample = chance(15);
        if (d.sample) {
            set("CashAccount", 1900);
            set("BankAccount", QStringLiteral("1940"));
            set("Card1Account", 2900);
            set("Card1Name", QStringLiteral("Gavekort"));
            set("Card3Account", 1940);
            set("Card3Name", QStringLiteral("Mastercard"));
            set("IOUAccount", 2900);
            set("SalesAccount", 3000);
            set("Long1", 7740);
            set("DifferenceAccount", 7790);
            set("DetailedCustomerTransactionsAccount", 2990);
            set("DeptNo", QStringLiteral("1"));
            set("DefaultVATCode", QStringLiteral("3"));
            d.costAccounting = true;
        } else {
            d.costAccounting = chance(25);
        }
        if (d.costAccounting) {
            set("CostAccounting", -1);
            set("DebitCostAccount", 4300);
            set("CreditCostAccount", 1460);
        }
        d.detailedCustomer = chance(30);
        if (d.detailedCustomer)
            set("DetailedCustomerTransactions", true);
        else if (chance(20)) {
            d.noCustomerLedger = true;
            set("DetailedCustomerTransactionsAccount", Value::null());
        }
        // Key 2 took money, and its account and name were emptied since.
        d.keyWithoutAccount = chance(10);
        if (d.keyWithoutAccount) {
            set("Card2Account", Value::null());
            set("Card2Name", Value::null());
        }
    }

    // What the server's database holds: mostly the same day; now and then
    // the day came from till 2 and the database is till 1's, of the same
    // receipt numbers; or an older copy; or cleaned up.
    void serverDatabase()
    {
        RandomDay &d = m_day;
        if (m_alone)
            return;
        const int p = pick(100);
        if (p < 55)
            return;
        if (p < 80) {
            d.server = ServerDatabase::OtherTill;
            d.point = QStringLiteral("Kasse 2");
            for (DayColumns &sale : d.rows.sales)
                for (auto &[column, value] : sale)
                    if (column == QLatin1String("PointID"))
                        value = value.toText() == QLatin1String("Kasse 1") ? QStringLiteral("Kasse 2")
                                                                           : QStringLiteral("Kasse 1");
            d.serverRows = Maker(m_rng(), m_firstSale, d.date).rowsOnly(QStringLiteral("Kasse 1"));
        } else if (p < 90) {
            // As it stood before the later sales and before the payments of
            // the earlier ones.
            d.server = ServerDatabase::OlderCopy;
            const std::size_t kept = d.rows.sales.size() / 2;
            std::set<qint64> ids;
            for (std::size_t i = 0; i < kept; ++i) {
                d.serverRows.sales.push_back(d.rows.sales[i]);
                ids.insert(d.rows.sales[i].front().second.toInteger());
            }
            std::set<qint64> paying;
            for (const DayColumns &line : d.rows.lines) {
                const qint64 sale = line[1].second.toInteger();
                const int type = int(line[3].second.toInteger());
                if (!ids.count(sale) || paying.count(sale))
                    continue;
                if (type >= 10 && type != 14 && type != 15) {
                    paying.insert(sale);
                    continue;
                }
                d.serverRows.lines.push_back(line);
            }
        } else {
            d.server = ServerDatabase::CleanedUp;
        }
    }

    // ---- Rows ----

    int startSale(int type, const QString &customer, const QString &kind, const QString &point = QString())
    {
        const int id = ++m_sale;
        m_lineNo = 0;
        m_loan = type == 4;
        m_saleType = type;
        m_day.rows.sales.push_back(
            {{QStringLiteral("ID"), id},
             {QStringLiteral("SalesType"), type},
             {QStringLiteral("SalesStatus"), 0},
             {QStringLiteral("SalesDate"), m_day.date},
             {QStringLiteral("SalesTime"), 900 + int(m_day.rows.sales.size())},
             {QStringLiteral("PointID"), point.isEmpty() ? m_point : point},
             {QStringLiteral("DayEndNo"), 0},
             {QStringLiteral("CustomerID"), customer.isEmpty() ? Value(0) : Value(customer)},
             {QStringLiteral("CustomerName"), customer.isEmpty() ? QStringLiteral("Kontant") : customerName(customer)}});
        m_day.kinds << kind;
        return id;
    }

    void saleColumn(const QString &column, const Value &value)
    {
        for (auto &[name, v] : m_day.rows.sales.back())
            if (name == column) {
                v = value;
                return;
            }
        m_day.rows.sales.back().emplace_back(column, value);
    }

    QString customerName(const QString &id) const
    {
        if (m_day.madeCustomer && id == m_day.madeCustomer->id)
            return m_day.madeCustomer->name;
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

    // One product line as the till writes it: amount = price less the
    // discount percent, times the quantity, to the øre; a negative quantity
    // for a return (type 2 when put back in stock), a negative price for a
    // deposit slip or a price typed below zero.
    qint64 productLine(int sale, int type, const QString &product, const QString &description, qint64 price,
                       double qty, double discount, qint64 cost, Value account, int vatCode, double rate)
    {
        const double gross = double(price) * qty;
        const qint64 amount = std::llround(gross * (100.0 - discount) / 100.0);
        const double net = std::round(double(amount) / (100.0 + rate) * 100.0);
        Value debitCost = 0, creditCost = 0;
        if (chance(20)) {
            debitCost = 4000;
            creditCost = chance(50) ? 1400 : 0;
        }
        line(sale, type, amount,
             {{QStringLiteral("ProductID"), product},
              {QStringLiteral("Description"), description},
              {QStringLiteral("Factor"), 0.0},
              {QStringLiteral("Qty"), qty},
              {QStringLiteral("Price"), kroner(price)},
              {QStringLiteral("OriginalPrice"), kroner(price)},
              {QStringLiteral("Discount"), discount},
              {QStringLiteral("DiscountAmount"), (gross - double(amount)) / 100.0},
              {QStringLiteral("CostPrice"), kroner(cost)},
              {QStringLiteral("VATCode"), vatCode},
              {QStringLiteral("VATAmount"), kroner(amount - qint64(net))},
              {QStringLiteral("SalesAccount"), account},
              {QStringLiteral("DebitCostAccount"), debitCost},
              {QStringLiteral("CreditCostAccount"), creditCost}});
        m_products.push_back(m_day.rows.lines.back());
        return amount;
    }

    // Product lines: A1 on 3000 at 25 %, B7 on 3100 at 15 % (on the sample's
    // settings B7 is food: 3010, tax code 31); a quantity of 1 to 4
    // (negative for a return) or a weight to the gram, a price to the øre,
    // now and then a discount or a price below zero, and a deposit slip.
    // Now and then, on a day that has them, a line whose product names no
    // sales account (-1 or Null). Returns the total.
    qint64 products(int sale, bool returned, bool mayLeaveOut = true)
    {
        m_products.clear();
        const int count = 1 + pick(3);
        qint64 total = 0;
        for (int i = 0; i < count; ++i) {
            const bool a1 = chance(60);
            const QString product = a1 ? QStringLiteral("A1") : QStringLiteral("B7");
            const int vatCode = a1 ? 3 : (m_day.sample ? 31 : 5);
            const double rate = a1 ? 25 : 15;
            const bool weighed = chance(15);
            const bool below = !weighed && !returned && chance(6);
            const qint64 price = below ? -between(100, 5000) : between(500, 60000);
            double qty = weighed ? double(between(5, 3000)) / 1000.0 : double(1 + (chance(40) ? pick(4) : 0));
            if (returned)
                qty = -qty;
            const double discount = chance(30) ? std::vector<double>{5, 10, 12.5, 25, 33}[pick(5)] : 0.0;
            Value account = a1 ? 3000 : (m_day.sample ? 3010 : 3100);
            const int type = returned && chance(50) ? 2 : 1;
            const qint64 amount = productLine(sale, type, product, QStringLiteral("Vare ") + product, price, qty,
                                              discount, price / 2, account, vatCode, rate);
            if (mayLeaveOut && m_leftOutDay && chance(35)) {
                for (auto &[column, value] : m_day.rows.lines.back())
                    if (column == QLatin1String("SalesAccount"))
                        value = chance(50) ? Value(-1) : Value::null();
                m_day.leftOut.push_back({sale, product, amount});
            }
            total += amount;
        }
        // Bottles handed back: the deposit slip's line, a negative price.
        if (chance(20)) {
            const double discount = chance(15) ? 10.0 : 0.0;
            total += productLine(sale, 1, QStringLiteral("PANT"), QStringLiteral("Pant"), -between(1, 3) * 100,
                                 double(between(1, 10)), discount, 0, 3000, 3, 25);
        }
        // A receipt of products at zero or less with a positive line among
        // them, which the XML day-end refuses and names.
        bool positive = false;
        for (const DayColumns &l : m_products)
            positive = positive || l[4].second.toDouble() > 0;
        m_negative = positive && total <= 0;
        if (m_negative && (m_saleType == 1 || m_saleType == 2))
            m_day.negativeReceipts.push_back(sale);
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
            took(sale, 10, -change);
        }
    }

    void took(int sale, int type, qint64 amount)
    {
        const int kind = type == 11 ? 10 : type;
        if (!m_loan)
            m_day.tenders[kind] += amount;
        m_day.money.push_back({sale, kind, amount, m_loan});
    }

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
        took(sale, 10, given);
        close(sale, total, rounded, given - due);
    }

    // The whole amount by a card (or paid back to it when below zero).
    void payCard(int sale, int type, qint64 total, qint64 rounded)
    {
        tenderLine(sale, type, rounded, type == 12 ? QStringLiteral("Bankkort") : QStringLiteral("Kort"));
        took(sale, type, rounded);
        close(sale, total, rounded, 0);
    }

    void paidOnAccount(int sale, const QString &cust, qint64 amount)
    {
        m_day.paidOnAccount[cust] += amount;
        m_day.paidOnAccountBySale[sale] = {cust, amount};
    }

    // ---- Sales ----

    void anySale()
    {
        switch (pick(17)) {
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
        case 12: roomBill(chance(60)); break;
        case 13: chance(50) ? goodsReceived() : quote(); break;
        case 14: returnSale(); break;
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
        const qint64 total = products(id, false, type != 22);
        payCard(id, type, total, roundTo(total, unit()));
    }

    void cardAndCash()
    {
        const int id = startSale(1, QString(), QStringLiteral("card and cash"));
        const qint64 total = products(id, false);
        const qint64 rounded = roundTo(total, unit());
        if (rounded < 200) {
            payCash(id, rounded, total, rounded);
            return;
        }
        const qint64 card = between(1, rounded - 1) / 100 * 100;
        tenderLine(id, 12, card, QStringLiteral("Bankkort"));
        took(id, 12, card);
        payCash(id, rounded - card, total, rounded);
    }

    void iouAndCash()
    {
        const int id = startSale(1, QString(), QStringLiteral("IOU and cash"));
        const qint64 total = products(id, false);
        const qint64 rounded = roundTo(total, unit());
        const qint64 note = std::min<qint64>(rounded, between(1, 20) * 1000);
        tenderLine(id, 16, note, QStringLiteral("Tilgodelapp"));
        took(id, 16, note);
        if (note < rounded)
            payCash(id, rounded - note, total, rounded);
        else
            close(id, total, rounded, 0);
    }

    // Products brought back: paid back in cash, to the bank card, or as an
    // IOU note issued (a negative amount on the key).
    void returnSale()
    {
        const int how = pick(10);
        const int type = how < 6 ? 10 : how < 8 ? 12 : 16;
        const int id = startSale(1, QString(),
                                 type == 10 ? QStringLiteral("return") : type == 12 ? QStringLiteral("return to card")
                                                                                    : QStringLiteral("return as IOU"));
        const qint64 total = products(id, true);
        const qint64 rounded = roundTo(total, unit());
        tenderLine(id, type, rounded, type == 10   ? QStringLiteral("Kontant")
                                      : type == 12 ? QStringLiteral("Bankkort")
                                                   : QStringLiteral("Tilgodelapp")); // paid back: a positive line
        took(id, type, rounded);
        close(id, total, rounded, 0);
    }

    // A credit sale to a customer; partly paid, the deposit first in cash or
    // by card, the rest on credit. Now and then the sale also takes an
    // advance payment that goes on the credit with the products (a deposit
    // paid on credit), which no order holds.
    void creditSale(bool partlyPaid, const QString &to = QString())
    {
        const QString cust = to.isEmpty() ? customer() : to;
        const bool depositOnCredit = chance(15);
        const int id = startSale(2, cust,
                                 (partlyPaid ? QStringLiteral("credit, partly paid") : QStringLiteral("credit"))
                                     + (depositOnCredit ? QStringLiteral(", deposit on credit") : QString()));
        // Its products may go to an order, which needs no sales account:
        // none is left out here.
        const qint64 total = products(id, chance(10), false);
        const qint64 rounded = roundTo(total, unit());
        qint64 deposit = 0;
        if (depositOnCredit) {
            deposit = between(1, 20) * 5000;
            line(id, 14, deposit,
                 {{QStringLiteral("ProductID"), QStringLiteral("Forskudd")},
                  {QStringLiteral("Description"), QStringLiteral("Forskudd")},
                  {QStringLiteral("Qty"), 1.0}, {QStringLiteral("Price"), kroner(deposit)},
                  {QStringLiteral("Discount"), 0.0}});
            m_day.depositsOnCredit.push_back(id);
        }
        qint64 paid = 0;
        if (partlyPaid && rounded > 200) {
            paid = between(1, rounded / 100 - 1) * 100;
            const int type = chance(60) ? 10 : 12;
            tenderLine(id, type, paid, type == 10 ? QStringLiteral("Kontant") : QStringLiteral("Bankkort"));
            took(id, type, paid);
            paidOnAccount(id, cust, paid);
        }
        line(id, 13, -(rounded + deposit - paid),
             {{QStringLiteral("ProductID"), QStringLiteral("Kreditt")},
              {QStringLiteral("Description"), cust + QStringLiteral(" ") + customerName(cust).toUpper()},
              {QStringLiteral("Qty"), -1.0}, {QStringLiteral("Price"), kroner(rounded + deposit - paid)},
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
        paidOnAccount(id, cust, amount);
        const qint64 rounded = roundTo(amount, unit());
        if (chance(70))
            payCash(id, rounded, amount, rounded);
        else
            payCard(id, chance(50) ? 12 : 21, amount, rounded);
    }

    void advancePayment() { accountPayment(14, QStringLiteral("advance payment")); }
    void invoicePayment() { accountPayment(15, QStringLiteral("invoice payment")); }

    // A sale charged to a room (type 5, its room line 30 pays it), or one
    // already settled (type 99) with the sale that settled it: the bill's
    // product lines copied into a sale paid in cash or by card.
    void roomBill(bool settled)
    {
        const QString cust = chance(50) ? customer() : QString();
        const double room = double(100 + pick(30));
        const int bill = startSale(settled ? 99 : 5, cust, settled ? QStringLiteral("room bill, settled")
                                                                   : QStringLiteral("room bill"));
        saleColumn(QStringLiteral("RoomNumber"), room);
        const qint64 total = products(bill, false, false);
        const std::vector<DayColumns> copied = m_products;
        const bool negative = m_negative;
        const qint64 rounded = roundTo(total, unit());
        line(bill, 30, -rounded,
             {{QStringLiteral("ProductID"), QStringLiteral("Rom")},
              {QStringLiteral("Description"), cust + (cust.isEmpty() ? QString() : customerName(cust).toUpper())},
              {QStringLiteral("Qty"), -1.0}, {QStringLiteral("Price"), kroner(rounded)},
              {QStringLiteral("Discount"), 0.0}, {QStringLiteral("RoomNumber"), room}});
        close(bill, total, rounded, 0);
        if (!settled)
            return;
        const int id = startSale(1, cust, QStringLiteral("settles room bill %1").arg(bill));
        saleColumn(QStringLiteral("RoomNumber"), room);
        for (DayColumns l : copied) {
            for (auto &[column, value] : l) {
                if (column == QLatin1String("ID"))
                    value = ++m_lineId;
                else if (column == QLatin1String("SalesID"))
                    value = id;
                else if (column == QLatin1String("LineNo"))
                    value = ++m_lineNo;
            }
            m_day.rows.lines.push_back(std::move(l));
        }
        if (negative)
            m_day.negativeReceipts.push_back(id);
        if (chance(60))
            payCash(id, rounded, total, rounded);
        else
            payCard(id, 12, total, rounded);
    }

    // Goods received (type 6): the lines at cost price, type 60, no close.
    void goodsReceived()
    {
        const int id = startSale(6, QString(), QStringLiteral("goods received"));
        saleColumn(QStringLiteral("CustomerName"), QStringLiteral("<VAREMOTTAK>"));
        const int count = 1 + pick(3);
        for (int i = 0; i < count; ++i) {
            const bool a1 = chance(60);
            const qint64 cost = between(200, 30000);
            const double qty = double(1 + pick(20));
            line(id, 60, std::llround(double(cost) * qty),
                 {{QStringLiteral("ProductID"), a1 ? QStringLiteral("A1") : QStringLiteral("B7")},
                  {QStringLiteral("Description"), a1 ? QStringLiteral("Vare A1") : QStringLiteral("Vare B7")},
                  {QStringLiteral("Qty"), qty}, {QStringLiteral("Price"), kroner(cost)},
                  {QStringLiteral("CostPrice"), kroner(cost)}, {QStringLiteral("Discount"), 0.0},
                  {QStringLiteral("VATCode"), a1 ? 3 : 5}, {QStringLiteral("SalesAccount"), a1 ? 3000 : 3100}});
        }
    }

    // A quote (type 3): product lines under the customer or a typed name, no close.
    void quote()
    {
        const QString cust = chance(50) ? customer() : QString();
        const int id = startSale(3, cust, QStringLiteral("quote"));
        if (cust.isEmpty())
            saleColumn(QStringLiteral("CustomerName"), QStringLiteral("Ola Nordmann"));
        products(id, false, false);
    }

    // Another till's sale of the same day: a card part approved (which marks
    // the sale completed at once), the rest not yet paid, no close.
    void openSaleOfAnotherTill()
    {
        const int id = startSale(1, QString(), QStringLiteral("open, another till"),
                                 m_point == QLatin1String("Kasse 2") ? QStringLiteral("Kasse 1") : QStringLiteral("Kasse 2"));
        const qint64 total = products(id, false, false);
        const qint64 card = std::max<qint64>(100, total / 200 * 100);
        tenderLine(id, 12, card, QStringLiteral("Bankkort"));
        m_day.openSales.push_back(id);
        // Not closed: the XML day-end's receipt check leaves it to its till.
        std::erase(m_day.negativeReceipts, id);
    }

    // A loan to a customer with a deposit in cash or by card: the products
    // go to the order, the deposit is an advance payment.
    void loanWithAdvancePayment()
    {
        const QString cust = customer();
        const int id = startSale(4, cust, QStringLiteral("loan with advance payment"));
        products(id, false, false);
        const qint64 deposit = between(1, 10) * 5000;
        line(id, 14, deposit,
             {{QStringLiteral("ProductID"), QStringLiteral("Forskudd")}, {QStringLiteral("Description"), QStringLiteral("Forskudd")},
              {QStringLiteral("Qty"), 1.0}, {QStringLiteral("Price"), kroner(deposit)}, {QStringLiteral("Discount"), 0.0}});
        const int type = std::vector<int>{10, 10, 12, 21}[pick(4)];
        tenderLine(id, type, deposit, type == 10 ? QStringLiteral("Kontant") : QStringLiteral("Kort"));
        took(id, type, deposit);
        textLine(id, QStringLiteral("TOTAL"), deposit);
        m_day.loans.push_back(id);
        m_loan = false;
    }

    // ---- Receipts the roads set apart ----

    // Now and then, beside the day's other sales: an exchange (the XML
    // day-end's check takes it out, the other roads post it), a sale
    // cancelled after money was taken and a sale of this till left open with
    // a part paid (no road takes them; each names their money). Drawn from a
    // generator of their own, so the rest of the day is the day its seed
    // always made.
    void receiptsTheRoadsSetApart()
    {
        if (m_alone)
            return;
        std::mt19937_64 own(m_day.seed ^ 0xe8c4a17eULL);
        std::swap(m_rng, own);
        if (chance(25))
            exchange();
        if (chance(20))
            cancelledAfterPayment();
        if (chance(15))
            leftOpenPartlyPaid();
        std::swap(m_rng, own);
    }

    // A product brought back to stock for a cheaper one: the return line
    // (type 2) and the product, a total below zero, the difference paid out
    // in cash (a positive cash line); closed as completed.
    void exchange()
    {
        const int id = startSale(1, QString(), QStringLiteral("exchange"));
        m_products.clear();
        const bool a1 = chance(60);
        const qint64 price = between(500, 20000);
        const qint64 bought = productLine(id, 1, a1 ? QStringLiteral("A1") : QStringLiteral("B7"),
                                          a1 ? QStringLiteral("Vare A1") : QStringLiteral("Vare B7"), price, 1.0, 0.0,
                                          price / 2, a1 ? 3000 : (m_day.sample ? 3010 : 3100),
                                          a1 ? 3 : (m_day.sample ? 31 : 5), a1 ? 25 : 15);
        const qint64 back = price + between(300, 40000);
        const double qty = -double(1 + pick(2));
        const qint64 returned = productLine(id, 2, QStringLiteral("A1"), QStringLiteral("Vare A1"), back, qty, 0.0,
                                            back / 2, 3000, 3, 25);
        const qint64 total = bought + returned;
        const qint64 rounded = roundTo(total, unit());
        tenderLine(id, 10, rounded, QStringLiteral("Kontant")); // paid out: a positive line
        took(id, 10, rounded);
        close(id, total, rounded, 0);
        m_day.negativeReceipts.push_back(id);
        m_day.exchanges.push_back(id);
    }

    // The money of a sale that no road takes: its tenders as taken.
    void notTaken(int sale, const QString &state, qint64 taken)
    {
        m_day.notTaken.push_back({sale, state, taken});
    }

    // A part taken in cash or by card (the terminal approved it), or both.
    qint64 partPayment(int sale, qint64 rounded)
    {
        qint64 taken = 0;
        const int how = pick(3);
        if (how != 1) {
            const qint64 card = std::max<qint64>(100, rounded / 300 * 100);
            tenderLine(sale, 12, card, QStringLiteral("Bankkort"));
            taken += card;
        }
        if (how != 0) {
            const qint64 cash = between(1, 10) * 1000;
            tenderLine(sale, 10, cash, QStringLiteral("Kontant"));
            taken += cash;
        }
        return taken;
    }

    // A sale cancelled after money was taken: set back to type 0 under the
    // cancelled name, its tender lines kept, no close.
    void cancelledAfterPayment()
    {
        const QString cust = chance(30) ? customer() : QString();
        const int id = startSale(1, cust, QStringLiteral("cancelled after payment"));
        const qint64 total = products(id, false, false);
        const qint64 taken = partPayment(id, roundTo(total, unit()));
        saleColumn(QStringLiteral("SalesType"), 0);
        saleColumn(QStringLiteral("CustomerName"), QStringLiteral("<*** AVBRUTT ***>"));
        std::erase(m_day.negativeReceipts, id);
        notTaken(id, QStringLiteral("avbrutt salg"), taken);
    }

    // This till's sale still in progress with a part paid: type 0, no close.
    void leftOpenPartlyPaid()
    {
        const int id = startSale(0, QString(), QStringLiteral("left open, partly paid"));
        const qint64 total = products(id, false, false);
        notTaken(id, QStringLiteral("salg som ikke er avsluttet"), partPayment(id, roundTo(total, unit())));
    }

    // ---- Customers the tills make ----

    // Now and then the till that wrote the day made a customer and sold to
    // it on credit (no money moves, so the dialog's figures stand). Made
    // last, so the rest of the day is as its seed made it before.
    void tillMadeCustomer()
    {
        if (m_alone || !chance(20))
            return;
        RandomDay &d = m_day;
        TillMadeCustomer c;
        c.name = QStringLiteral("Ny Kunde ") + d.point;
        c.serverName = QStringLiteral("Ny Kunde Kasse 1");
        d.madeCustomer = c;
        creditSale(false, c.id);
        saleColumn(QStringLiteral("PointID"), d.point);
        d.madeCustomer->sale = int(d.rows.sales.back().front().second.toInteger());
        for (const DayColumns &l : d.rows.lines) {
            const qint64 type = l[3].second.toInteger();
            if (l[1].second.toInteger() == d.madeCustomer->sale && (type == 1 || type == 2 || type == 14 || type == 15))
                d.madeCustomer->amount += std::llround(l[4].second.toDouble() * 100);
        }
        d.madeCustomer->inRegister = chance(50);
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
    int m_firstSale;
    int m_lineId = 0;
    int m_lineNo = 0;
    bool m_leftOutDay = false;
    bool m_loan = false;
    bool m_alone = false; // another till's rows only
    int m_saleType = 0;
    bool m_negative = false; // the last products() call's
    QString m_point = QStringLiteral("Kasse 1");
    std::vector<DayColumns> m_products; // the last products() call's lines
    RandomDay m_day;
};

} // namespace randomday

// The day of this seed. Its sales are numbered from `firstSale` + 1 and its
// lines from 1; `date` is its yyyymmdd.
inline void withShopCodes(RandomDay &day);
// ---- Account settings as no account, tax codes missing beside the server ----

// Now and then one tender account setting stands as no account, in each
// form a shop's database holds one (Null, an empty text, 0), whether the
// day took money for it or not; and the till database beside the server
// holds the day's tax codes (A1's 3 at 25 %, B7's 5 or 31 at 15 %) or lacks
// some of them. Drawn from a generator of their own, so the rest of the day
// is the day its seed always made.
inline void addAccountAndTaxKinds(RandomDay &d)
{
    std::mt19937_64 rng(d.seed ^ 0x5eed0078ULL);
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    RandomDay::AccountAndTaxKinds &k = d.accountKinds;
    if (pick(100) < 12) {
        QStringList settings{QStringLiteral("CashAccount"), QStringLiteral("BankAccount"), QStringLiteral("IOUAccount")};
        for (int key = 1; key <= 7; ++key)
            settings << QStringLiteral("Card%1Account").arg(key);
        k.goneAccount = settings[pick(int(settings.size()))];
        const int form = pick(3);
        k.goneAs = form == 0 ? QStringLiteral("Null") : form == 1 ? QStringLiteral("empty") : QStringLiteral("0");
        const Value value = form == 0 ? Value::null() : form == 1 ? Value(QString()) : Value(0);
        std::erase_if(d.options, [&k](const auto &o) { return o.first.compare(k.goneAccount, Qt::CaseInsensitive) == 0; });
        d.options.insert(d.options.begin(), {k.goneAccount, value});
    }
    const std::map<int, double> rates{{3, 25.0}, {5, 15.0}, {31, 15.0}};
    for (const auto &[code, rate] : rates) {
        if (pick(100) < 25)
            k.taxCodesMissing = true;
        else
            k.serverTaxRates[code] = rate;
    }
}

inline RandomDay randomDay(quint64 seed, int firstSale = 1000, qint32 date = BalancedDate)
{
    RandomDay day = randomday::Maker(seed, firstSale, date).make();
    withShopCodes(day);
    addAccountAndTaxKinds(day);
    return day;
}

// Money lines of a sale: tenders and change (types 10 to 12, 16, 20 to 29).
inline bool isTenderLine(qint64 transType)
{
    return (transType >= 10 && transType <= 12) || transType == 16 || (transType >= 20 && transType <= 29);
}

// The day as the XML day-end's receipt check leaves it: each closed
// completed or credit sale whose products sum to zero or less with a
// positive line among them set back to type 0, out of every road from then
// on, its money named as taken out.
inline RandomDay afterReceiptCheck(RandomDay d)
{
    for (const int id : d.negativeReceipts) {
        for (DayColumns &sale : d.rows.sales)
            if (sale.front().second.toInteger() == id)
                sale[1].second = 0;
        qint64 taken = 0;
        bool money = false;
        for (const DayColumns &l : d.rows.lines) {
            const qint64 type = l[3].second.toInteger();
            if (l[1].second.toInteger() != id || !(isTenderLine(type) || type == 14 || type == 15))
                continue;
            const qint64 amount = std::llround(l[4].second.toDouble() * 100);
            money = money || amount != 0;
            if (isTenderLine(type))
                taken -= amount;
        }
        if (money)
            d.notTaken.push_back({id, takenOutState(), taken});
        std::erase_if(d.money, [id](const TakenMoney &m) { return m.sale == id; });
        std::erase_if(d.leftOut, [id](const LeftOutLine &l) { return l.sale == id; });
        if (const auto paid = d.paidOnAccountBySale.find(id); paid != d.paidOnAccountBySale.end()) {
            d.paidOnAccount[paid->second.first] -= paid->second.second;
            d.paidOnAccountBySale.erase(paid);
        }
        d.creditSaleTotal.erase(id);
        std::erase(d.depositsOnCredit, id);
        if (d.madeCustomer && d.madeCustomer->sale == id)
            d.madeCustomer.reset();
    }
    d.negativeReceipts.clear();
    return d;
}

// The seed of day `n` of a run from `base`: each day is made again alone.
inline quint64 randomDaySeed(quint64 base, int n)
{
    std::seed_seq seq{std::uint32_t(base), std::uint32_t(base >> 32), std::uint32_t(n)};
    std::uint32_t out[2];
    seq.generate(out, out + 2);
    return (quint64(out[0]) << 32) | out[1];
}

// ---- The shop's codes as the settings window stores them ----
//
// The department is a code, kept as text ("AVD1", "12", a blank, none), and
// the stock number is typed as text into its box. Drawn from the day's seed
// apart from the other kinds' draws, so no other day changes.

namespace shopcodes {

inline const Value &none()
{
    static const Value v = Value::null();
    return v;
}

inline void setOption(RandomDay &day, const QString &column, const Value &value)
{
    for (auto &[name, v] : day.options)
        if (name.compare(column, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    day.options.emplace_back(column, value);
}

} // namespace shopcodes

inline void withShopCodes(RandomDay &day)
{
    std::mt19937_64 rng(day.seed ^ 0x5ab0c0de5ull);
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const Value departments[] = {QStringLiteral("AVD1"), QStringLiteral("12"), QStringLiteral("Øst-2"),
                                 QStringLiteral(" "), shopcodes::none(), QStringLiteral("1")};
    shopcodes::setOption(day, QStringLiteral("DeptNo"), departments[pick(6)]);
    const Value stock[] = {QStringLiteral("2"), Value(0), shopcodes::none()};
    shopcodes::setOption(day, QStringLiteral("StockNo"), stock[pick(3)]);
}

// R1 of every row of a Visma Business voucher file: the department as a
// number, 0 for a code that is no number, nothing when none is set.
inline QString expectedVoucherDepartment(const RandomDay &day)
{
    const Value dept = day.option(QStringLiteral("DeptNo"));
    const QString text = dept.isNull() ? QString() : dept.toText().trimmed();
    if (text.isEmpty())
        return QString();
    bool number = false;
    text.toLongLong(&number);
    return number ? text : QStringLiteral("0");
}

// The department codes R1 of a Visma Business voucher file holds that are
// not the day's, each once: "[department] ...".
inline QStringList voucherDepartmentProblems(const RandomDay &day, const QByteArray &file)
{
    const QString expected = expectedVoucherDepartment(day);
    std::set<QString> wrong;
    bool vouchers = false;
    QString row;
    for (const QByteArray &raw : file.split('\n')) {
        QString l = QString::fromLatin1(raw);
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (row.isEmpty())
            l = l.trimmed();
        if (l.startsWith(QLatin1Char('@')))
            vouchers = l.startsWith(QLatin1String("@WaVo"));
        if (!vouchers || (row.isEmpty() && !l.startsWith(QLatin1Char('"'))))
            continue;
        // A long row goes on after " \\" on the next line.
        if (l.endsWith(QLatin1String(" \\"))) {
            row += l.chopped(2);
            continue;
        }
        row += l;
        const QStringList v = row.mid(1, row.size() - 2).split(QStringLiteral("\" \""));
        row.clear();
        if (v.size() == 22 && v[16] != expected)
            wrong.insert(v[16]);
    }
    QStringList problems;
    for (const QString &w : wrong)
        problems << QStringLiteral("[department] a voucher row holds R1 '%1', the department setting '%2' gives '%3'")
                        .arg(w, day.option(QStringLiteral("DeptNo")).toText(), expected);
    return problems;
}

} // namespace br::test
