/*
 * Fills an empty till database with a made-up shop: products, customers, price rules and a run of
 * daily sales ending on a fixed date. ShopWords draws the names, texts and numbers, and
 * fillBigShop does the writing in one transaction. Products and customers come first because the
 * sales pick from them by index. The sales go through TillSale and SalesWriter, and after the
 * commit the closed ones are checked through the file. One sequence of random draws runs through
 * it all, so a draw added or removed changes what follows it.
 */
#include "BigShop.h"

#include "base/Password.h"

#include "BenchRegister.h"

#include "db/ColumnTypes.h"
#include "sales/Codes.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace br::bench {

namespace {

// The list's length is part of its type, so words can be added to a list without changing a count
// elsewhere.
template <class T, std::size_t N>
const T &pick(ShopWords &w, const T (&list)[N])
{
    return list[w.below(int(N))];
}

void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

sqlite3_stmt *prepare(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(h, sql, -1, &s, nullptr), h, sql);
    return s;
}

// The reset lets the statement be bound again, but it keeps the old bindings; a caller must bind
// every parameter that differs between rows.
void step(sqlite3_stmt *s, sqlite3 *h, const char *what)
{
    check(sqlite3_step(s), h, what);
    sqlite3_reset(s);
}

// SQLITE_TRANSIENT makes SQLite copy the text at once. Callers pass temporaries from
// toStdString(), which are gone before the step runs.
void text(sqlite3_stmt *s, int i, const std::string &t)
{
    sqlite3_bind_text(s, i, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
}

const char *const firstNames[] = {"Ola", "Kari", "Per", "Anne", "Lars", "Ingrid", "Knut", "Siri", "Jon", "Marit",
                                  "Ole", "Hilde", "Bjørn", "Åse", "Øystein", "Tor", "Liv", "Nils", "Solveig", "Erik",
                                  "Ragnhild", "Arne", "Gro", "Håkon"};
const char *const lastNames[] = {"Hansen", "Johansen", "Olsen", "Larsen", "Andersen", "Pedersen", "Nilsen",
                                 "Kristiansen", "Jensen", "Karlsen", "Johnsen", "Pettersen", "Eriksen", "Berg",
                                 "Haugen", "Hagen", "Dahl", "Jørgensen", "Halvorsen", "Lund", "Sørensen", "Moen",
                                 "Strand", "Solberg", "Eide", "Bakken", "Lie", "Nygård", "Sæther", "Ødegård", "Strøm",
                                 "Bøe", "Aas", "Næss", "Myklebust", "Rønning"};

} // namespace

// One text in six becomes upper case and one in six lower case, so searches meet the same words in
// different cases.
QString ShopWords::mixedCase(const QString &text)
{
    switch (below(6)) {
    case 0: return text.toUpper();
    case 1: return text.toLower();
    default: return text;
    }
}

// Half the descriptions begin with an adjective, a third get a second noun and all end with a
// size, as in "Røkt laks med løk 200g".
QString ShopWords::productDescription()
{
    static const char *const adjectives[] = {"Røkt", "Kaldrøkt", "Varmrøkt", "Gravet", "Fersk", "Frossen",
                                             "Økologisk", "Grov", "Lett", "Ekstra", "Søt", "Hjemmelaget",
                                             "Norsk", "Italiensk", "Spansk", "Fin"};
    static const char *const nouns[] = {
        "laks", "ørret", "makrell", "sild", "torsk", "skinke", "pølse", "bacon", "kylling", "kjøttdeig",
        "brunost", "gulost", "smør", "melk", "fløte", "rømme", "yoghurt", "brød", "knekkebrød", "flatbrød",
        "lefse", "epler", "pærer", "bananer", "jordbær", "blåbær", "bringebær", "tyttebær", "poteter",
        "gulrøtter", "løk", "hvitløk", "agurk", "tomater", "paprika", "brokkoli", "kål", "sjokolade", "kjeks",
        "boller", "kaffe", "te", "juice", "saft", "syltetøy", "honning", "ris", "pasta", "mel", "sukker"};
    static const char *const sizes[] = {"100g", "200g", "250g", "400g", "500g", "1kg", "0,5l", "1l", "1,5l",
                                        "6 stk", "12 stk"};
    QString d;
    if (below(2)) {
        d = QString::fromUtf8(pick(*this, adjectives)) + QLatin1Char(' ') + QString::fromUtf8(pick(*this, nouns));
    } else {
        d = QString::fromUtf8(pick(*this, nouns));
        // The nouns are in lower case, so one that opens the description gets its capital here.
        d[0] = d[0].toUpper();
    }
    if (below(3) == 0)
        d += QStringLiteral(" med ") + QString::fromUtf8(pick(*this, nouns));
    return mixedCase(d + QLatin1Char(' ') + QString::fromUtf8(pick(*this, sizes)));
}

// Twelve digits, the first fixed at 7, then the check digit. The digits weigh 1 and 3 in turn:
// 700000000001 sums to 7 + 3 = 10. The last % 10 turns the 10 - 0 of such a sum into 0; a sum of
// 93 gives 7.
QString ShopWords::ean13()
{
    int sum = 0;
    QString out;
    for (int i = 0; i < 12; ++i) {
        const int digit = i == 0 ? 7 : below(10);
        sum += digit * (i % 2 ? 3 : 1);
        out += QChar(u'0' + digit);
    }
    out += QChar(u'0' + (10 - sum % 10) % 10);
    return out;
}

QString ShopWords::personName()
{
    QString name = QString::fromUtf8(pick(*this, firstNames)) + QLatin1Char(' ')
                   + QString::fromUtf8(pick(*this, lastNames));
    // One name in five is a business, which replaces the person drawn above.
    if (below(5) == 0)
        name = QString::fromUtf8(pick(*this, lastNames)) + QStringLiteral(" Handel AS");
    return mixedCase(name);
}

QString ShopWords::street()
{
    static const char *const streets[] = {"Storgata", "Kirkegata", "Skolevegen", "Fjordveien", "Bjørkeveien",
                                          "Granlia", "Sjøgata", "Åsveien", "Lønnebakken", "Industriveien"};
    return QString::fromUtf8(pick(*this, streets)) + QLatin1Char(' ') + QString::number(1 + below(140));
}

QString ShopWords::place()
{
    static const char *const places[] = {"Oslo", "Bergen", "Trondheim", "Stavanger", "Tromsø", "Ålesund", "Bodø",
                                         "Molde", "Hamar", "Lillehammer", "Drammen", "Fredrikstad", "Skien",
                                         "Kristiansand", "Haugesund", "Sandnes", "Arendal", "Gjøvik", "Førde"};
    return QString::fromUtf8(pick(*this, places)).toUpper();
}

// Shuffling the whole range and cutting it gives numbers without repeats, as needed for keys. `to`
// itself is not included, and `count` must be at most to - from, or the resize would fill up with
// zeros.
std::vector<int> ShopWords::shuffledNumbers(int count, int from, int to)
{
    std::vector<int> all(std::size_t(to - from));
    for (int i = 0; i < to - from; ++i)
        all[std::size_t(i)] = from + i;
    std::shuffle(all.begin(), all.end(), m_random);
    all.resize(std::size_t(count));
    return all;
}

BigShopSize BigShopSize::chosen()
{
    return smallestSize() ? smallest() : BigShopSize{};
}

// Works on the caller's open handle, which must not be in a transaction already, since SQLite
// refuses a BEGIN inside another. At least two customers are needed, because the named ones are
// drawn from index 1 up.
BigShop fillBigShop(sqlite3 *h, const BigShopSize &size, std::mt19937 &random)
{
    ShopWords w(random);
    BigShop shop;
    // The BEGIN here is matched by the COMMIT after the last sale; one transaction spares a disk
    // sync for each row. Tax codes 3 and 5 are the two the products use, and their rates must
    // agree with those given to the sale lines below.
    check(sqlite3_exec(h,
                       "BEGIN; DELETE FROM Tax; "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (3, 'Høy sats', 25); "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (5, 'Næringsmidler', 15); "
                       "UPDATE Options SET GrossPrices = -1, DefaultCustomerID = 10000, NextCustomerNo = 100000, "
                       "Card1Name = 'Visa', Card2Name = 'Mastercard', Card3Name = 'Gavekort', IOUName = 'Tilgodelapp'",
                       nullptr, nullptr, nullptr),
          h, "options");
    {
        // A shop always has an administrator: the back office is behind the login.
        sqlite3_stmt *pwd = prepare(h, "UPDATE Options SET AdministratorPWD = ?");
        text(pwd, 1, EncodePassword(QString::fromLatin1(AdministratorPassword)).toStdString());
        step(pwd, h, "the administrator's password");
        sqlite3_finalize(pwd);
    }

    sqlite3_stmt *p = prepare(h, "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, StockBalance, "
                                 "VATCode, ProdPrGr, ProdPrG2, DefaultQty, UseSN, SalesAccount, DebitCostAccount, "
                                 "CreditCostAccount, Status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 1, 0, 3000, 4300, 1460, 0)");
    // What the sale lines need again later, kept at the same index as the product's id in
    // shop.productIds.
    struct Sold
    {
        QString description;
        double price = 0, costPrice = 0;
        int vatCode = 0;
    };
    std::vector<Sold> products;
    products.reserve(std::size_t(size.products));
    for (int id : w.shuffledNumbers(size.products, 100000, 1000000)) {
        shop.productIds.push_back(std::to_string(id));
        shop.barCodes.push_back(w.ean13().toStdString());
        // Prices run from 10.00 to 999.99 and costs from 5.00 to 504.99, drawn apart, so a cost
        // may be above its price. Dividing by 100.0 keeps the øre. The VAT code is set below,
        // before the product is kept.
        Sold sold{w.productDescription(), 10 + w.below(99000) / 100.0, 5 + w.below(50000) / 100.0, 0};
        text(p, 1, shop.productIds.back());
        text(p, 2, shop.barCodes.back());
        text(p, 3, sold.description.toStdString());
        sqlite3_bind_double(p, 4, sold.price);
        sqlite3_bind_double(p, 5, sold.costPrice);
        sqlite3_bind_double(p, 6, w.below(500));
        // Two products in three get the lower rate.
        sold.vatCode = w.below(3) ? 5 : 3;
        products.push_back(sold);
        sqlite3_bind_int(p, 7, sold.vatCode);
        sqlite3_bind_int(p, 8, 1 + w.below(20));
        step(p, h, "product");
    }
    sqlite3_finalize(p);

    // The cash customer first, then the shop's customers.
    p = prepare(h, "INSERT INTO Customers (ID, Name, Address1, PostalCode, PostalAddress, CustPrGr, Discount, CrSusp, "
                   "Status) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)");
    // Must stay at index 0: the sales take that index for the cash customer and the others from 1.
    shop.customerIds.push_back(10000);
    // Starting at 10001 keeps clear of the cash customer, and ending below 100000 keeps clear of
    // the NextCustomerNo set above.
    for (int id : w.shuffledNumbers(size.customers - 1, 10001, 100000))
        shop.customerIds.push_back(id);
    for (int id : shop.customerIds) {
        sqlite3_bind_int(p, 1, id);
        text(p, 2, id == 10000 ? std::string("Kontantkunde") : w.personName().toStdString());
        text(p, 3, w.street().toStdString());
        // Padded to four digits, so 150 becomes "0150".
        text(p, 4, QStringLiteral("%1").arg(w.below(10000), 4, 10, QLatin1Char('0')).toStdString());
        text(p, 5, w.place().toStdString());
        sqlite3_bind_int(p, 6, w.below(6));
        // One customer in four draws a discount from 0 to 19; the others have none.
        sqlite3_bind_double(p, 7, w.below(4) == 0 ? w.below(20) : 0);
        step(p, h, "customer");
    }
    sqlite3_finalize(p);

    // Every product its own price for everyone and one customer's price.
    p = prepare(h, "INSERT INTO PriceMatrix (ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, R1, R2, R3, R4, "
                   "R5, R6, FrDt, ToDt, SalePr, CstPr, SaleDcP, SaleDcAm, Fixed, Status) "
                   "VALUES (?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0, 0, 0, 0, 0)");
    for (const std::string &id : shop.productIds) {
        for (int rule = 0; rule < 2; ++rule) {
            text(p, 1, id);
            // The first rule has customer 0 and the second a named customer, never the cash
            // customer at index 0.
            sqlite3_bind_int(p, 2, rule == 0 ? 0 : shop.customerIds[std::size_t(1 + w.below(size.customers - 1))]);
            // Drawn without regard to the product's own price. The sales below use the product's
            // price and not these rules.
            sqlite3_bind_double(p, 3, 8 + w.below(80000) / 100.0);
            step(p, h, "price rule");
        }
    }
    sqlite3_finalize(p);

    // 300 sales a day up to the last day, whose sales are not settled yet.
    constexpr int salesPerDay = 300;
    // Rounds up, so that a part of a day counts as a day: 1000 sales give 1299 / 300 = 4 days, the
    // last with 100 sales, and the first day is then 10 June.
    const int days = (size.sales + salesPerDay - 1) / salesPerDay;
    const QDate lastDay(2024, 6, 13);
    shop.lastDay = lastDay.year() * 10000 + lastDay.month() * 100 + lastDay.day();
    const QDate firstDate = lastDay.addDays(-(days - 1));
    shop.firstDay = firstDate.year() * 10000 + firstDate.month() * 100 + firstDate.day();
    // The sales as the till leaves them: the products at their prices, then
    // cash with change, a bank card or Visa, and the close. Quotes are stored
    // as they stand; a room bill is charged to its room, which closes it.
    SalesWriter writer(h);
    // Spreads the quotes evenly: 3000 sales with 10 quotes give one in every 300. The inner max
    // avoids dividing by zero, and the outer one keeps the step at 1 or more for the % below.
    const int quoteEvery = std::max(1, size.sales / std::max(1, size.quotes));
    // The room bills are the last sales of the run.
    const int roomBillFrom = size.sales - size.roomBills;
    // Numbered as the till numbers them: each sale takes its counter (RevID)
    // as its receipt number, so the real till's start finds them in step.
    qint64 id = 1;
    shop.firstSaleId = id;
    for (int n = 0; n < size.sales; ++n, ++id) {
        const int dayIndex = n / salesPerDay;
        const QDate date = firstDate.addDays(dayIndex);
        // Spreads the day's sales over the hours from 9 to 17: sale 150 of 300 gets 150 * 9 / 300
        // = 4, so 13 and a random minute. Hours rise with the sale number, but minutes within an
        // hour do not.
        const int hhmm = 900 + ((n % salesPerDay) * 9 / salesPerDay) * 100 + w.below(60);
        const bool lastDayOfSales = dayIndex == days - 1;
        const bool roomBill = n >= roomBillFrom;
        // Taken from the middle of each group; a sale that is both due as a quote and among the
        // last ones becomes a room bill.
        const bool quote = !roomBill && n % quoteEvery == quoteEvery / 2;
        // Quotes and room bills get a named customer, as does one ordinary sale in ten; the rest
        // go to the cash customer.
        const int customerIndex = quote || roomBill || w.below(10) == 0 ? 1 + w.below(size.customers - 1) : 0;
        TillSaleHead head;
        head.id = id;
        head.pointId = QStringLiteral("Kasse 1"); // the till of the bench's settings
        head.when = QDateTime(date, QTime(hhmm / 100, hhmm % 100));
        head.customerId = shop.customerIds[std::size_t(customerIndex)];
        head.customerName = customerIndex == 0 ? QStringLiteral("Kontantkunde") : w.personName();
        // In progress is the type that close() turns into a completed sale.
        head.type = quote ? SalesTypeCode::Quote : SalesTypeCode::InProgress;
        // Every day's sales are settled by that evening's day-end, but the last day's.
        if (!lastDayOfSales && !quote && !roomBill) {
            head.dayEndNo = 1 + dayIndex;
            head.dayEndDate = QDateTime(date, QTime(21, 30));
        }
        // The sale keeps its own copy of the head, so later changes must go through sale.head().
        TillSale sale(head);
        for (int l = 0; l < size.productLinesPerSale; ++l) {
            const std::size_t p = std::size_t(w.below(size.products));
            TillProduct product;
            product.id = QString::fromStdString(shop.productIds[p]);
            product.description = products[p].description;
            product.price = products[p].price;
            product.costPrice = products[p].costPrice;
            product.vatCode = products[p].vatCode;
            // The same rates as in the Tax rows above; the VAT on the line is worked out from this
            // one.
            product.vatRate = products[p].vatCode == 3 ? 25 : 15;
            sale.product(product);
        }
        if (quote) {
            shop.quoteIds.push_back(id);
        } else if (roomBill) {
            // Set before the close, which leaves any type but a sale in progress as it is.
            sale.head().type = SalesTypeCode::RoomBillOpen;
            sale.head().roomNumber = 100 + (n - roomBillFrom);
            // Charging the exact rounded due leaves no change, so the close adds no change row.
            sale.pay(TransTypeCode::RoomCharge, QStringLiteral("Rom"), sale.roundedDue(),
                     QStringLiteral("%1 %2").arg(sale.head().customerId.toText(), sale.head().customerName));
            sale.close();
        } else {
            // Read before paying, since a tender lowers it.
            const double due = sale.roundedDue();
            switch (w.below(3)) {
            // Cash is paid up to the next whole hundred: 187 is paid with 200 and gives 13 back,
            // while an even 200 gives no change row. The cards pay the exact due.
            case 0: sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), std::ceil(due / 100) * 100); break;
            case 1: sale.pay(TransTypeCode::BankCard, QStringLiteral("Bankkort"), due); break;
            default: sale.pay(TransTypeCode::Card1, QStringLiteral("Visa"), due); break;
            }
            sale.close();
        }
        writer.write(sale);
    }
    // The loop leaves id one past the last sale written.
    shop.lastSaleId = id - 1;
    // The counters can only be set once the sales are in, as they are read from the highest
    // numbers stored. The COMMIT must come before the check below, which opens the file anew and
    // sees only committed rows.
    check(sqlite3_exec(h, "UPDATE Options SET NextReceiptNo = (SELECT MAX(ID) + 1 FROM Sales), NextDayEndNo = "
                          "(SELECT MAX(DayEndNo) + 1 FROM Sales); COMMIT",
                       nullptr, nullptr, nullptr),
          h, "commit");
    // The check needs a path, so the handle must be to a database in a file and not in memory.
    requireClosed(QString::fromUtf8(sqlite3_db_filename(h, "main")), writer.closedSales(), "the big shop");
    return shop;
}

} // namespace br::bench
