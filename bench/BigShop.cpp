#include "BigShop.h"

#include "db/ColumnTypes.h"
#include "sales/Codes.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace br::bench {

namespace {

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

void step(sqlite3_stmt *s, sqlite3 *h, const char *what)
{
    check(sqlite3_step(s), h, what);
    sqlite3_reset(s);
}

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

QString ShopWords::mixedCase(const QString &text)
{
    switch (below(6)) {
    case 0: return text.toUpper();
    case 1: return text.toLower();
    default: return text;
    }
}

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
        d[0] = d[0].toUpper();
    }
    if (below(3) == 0)
        d += QStringLiteral(" med ") + QString::fromUtf8(pick(*this, nouns));
    return mixedCase(d + QLatin1Char(' ') + QString::fromUtf8(pick(*this, sizes)));
}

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

std::vector<int> ShopWords::shuffledNumbers(int count, int from, int to)
{
    std::vector<int> all(std::size_t(to - from));
    for (int i = 0; i < to - from; ++i)
        all[std::size_t(i)] = from + i;
    std::shuffle(all.begin(), all.end(), m_random);
    all.resize(std::size_t(count));
    return all;
}

BigShop fillBigShop(sqlite3 *h, const BigShopSize &size, std::mt19937 &random)
{
    ShopWords w(random);
    BigShop shop;
    check(sqlite3_exec(h,
                       "BEGIN; DELETE FROM Tax; "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (3, 'Høy sats', 25); "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (5, 'Næringsmidler', 15); "
                       "UPDATE Options SET GrossPrices = -1, DefaultCustomerID = 10000, NextCustomerNo = 100000, "
                       "Card1Name = 'Visa', Card2Name = 'Mastercard', Card3Name = 'Gavekort', IOUName = 'Tilgodelapp'",
                       nullptr, nullptr, nullptr),
          h, "options");

    sqlite3_stmt *p = prepare(h, "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, StockBalance, "
                                 "VATCode, ProdPrGr, ProdPrG2, DefaultQty, UseSN, SalesAccount, DebitCostAccount, "
                                 "CreditCostAccount, Status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 1, 0, 3000, 4300, 1460, 0)");
    for (int id : w.shuffledNumbers(size.products, 100000, 1000000)) {
        shop.productIds.push_back(std::to_string(id));
        shop.barCodes.push_back(w.ean13().toStdString());
        text(p, 1, shop.productIds.back());
        text(p, 2, shop.barCodes.back());
        text(p, 3, w.productDescription().toStdString());
        sqlite3_bind_double(p, 4, 10 + w.below(99000) / 100.0);
        sqlite3_bind_double(p, 5, 5 + w.below(50000) / 100.0);
        sqlite3_bind_double(p, 6, w.below(500));
        sqlite3_bind_int(p, 7, w.below(3) ? 5 : 3);
        sqlite3_bind_int(p, 8, 1 + w.below(20));
        step(p, h, "product");
    }
    sqlite3_finalize(p);

    // The cash customer first, then the shop's customers.
    p = prepare(h, "INSERT INTO Customers (ID, Name, Address1, PostalCode, PostalAddress, CustPrGr, Discount, CrSusp, "
                   "Status) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)");
    shop.customerIds.push_back(10000);
    for (int id : w.shuffledNumbers(size.customers - 1, 10001, 100000))
        shop.customerIds.push_back(id);
    for (int id : shop.customerIds) {
        sqlite3_bind_int(p, 1, id);
        text(p, 2, id == 10000 ? std::string("Kontantkunde") : w.personName().toStdString());
        text(p, 3, w.street().toStdString());
        text(p, 4, QStringLiteral("%1").arg(w.below(10000), 4, 10, QLatin1Char('0')).toStdString());
        text(p, 5, w.place().toStdString());
        sqlite3_bind_int(p, 6, w.below(6));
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
            sqlite3_bind_int(p, 2, rule == 0 ? 0 : shop.customerIds[std::size_t(1 + w.below(size.customers - 1))]);
            sqlite3_bind_double(p, 3, 8 + w.below(80000) / 100.0);
            step(p, h, "price rule");
        }
    }
    sqlite3_finalize(p);

    // 300 sales a day up to the last day, whose sales are not settled yet.
    constexpr int salesPerDay = 300;
    const int days = (size.sales + salesPerDay - 1) / salesPerDay;
    const QDate lastDay(2024, 6, 13);
    shop.lastDay = lastDay.year() * 10000 + lastDay.month() * 100 + lastDay.day();
    const QDate firstDate = lastDay.addDays(-(days - 1));
    shop.firstDay = firstDate.year() * 10000 + firstDate.month() * 100 + firstDate.day();
    sqlite3_stmt *sale = prepare(h, "INSERT INTO Sales (ID, DateTime, SalesDate, SalesTime, PointID, SelBuy, "
                                    "CustomerID, CustomerName, SalesType, SalesStatus, RoomNumber, DayEndNo) "
                                    "VALUES (?, ?, ?, ?, '01', 1, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *line = prepare(h, "INSERT INTO SalesLines (SalesID, LineNo, ProductID, Description, Factor, Qty, "
                                    "Price, OriginalPrice, CostPrice, Discount, Amount, VATCode, VATAmount, TransType, "
                                    "CUR, DateTime, SalesDate, SalesTime, RoomNumber) "
                                    "VALUES (?, ?, ?, ?, 1, 1, ?, ?, ?, 0, ?, 3, ?, ?, 'NOK', ?, ?, ?, ?)");
    const int quoteEvery = std::max(1, size.sales / std::max(1, size.quotes));
    const int roomBillFrom = size.sales - size.roomBills;
    qint64 id = 1000000;
    shop.firstSaleId = id;
    for (int n = 0; n < size.sales; ++n, ++id) {
        const int dayIndex = n / salesPerDay;
        const QDate date = firstDate.addDays(dayIndex);
        const int ymd = date.year() * 10000 + date.month() * 100 + date.day();
        const int hhmm = 900 + ((n % salesPerDay) * 9 / salesPerDay) * 100 + w.below(60);
        const std::string when = dateToStorage(QDateTime(date, QTime(hhmm / 100, hhmm % 100))).toStdString();
        const bool lastDayOfSales = dayIndex == days - 1;
        const bool roomBill = n >= roomBillFrom;
        const bool quote = !roomBill && n % quoteEvery == quoteEvery / 2;
        const int customerIndex = quote || roomBill || w.below(10) == 0 ? 1 + w.below(size.customers - 1) : 0;
        const int type = roomBill ? code(SalesTypeCode::RoomBillOpen)
                         : quote  ? code(SalesTypeCode::Quote)
                                  : code(SalesTypeCode::Completed);
        const double room = roomBill ? 100 + (n - roomBillFrom) : 0;
        if (quote)
            shop.quoteIds.push_back(id);
        sqlite3_bind_int64(sale, 1, id);
        text(sale, 2, when);
        sqlite3_bind_int(sale, 3, ymd);
        sqlite3_bind_int(sale, 4, hhmm);
        sqlite3_bind_int(sale, 5, shop.customerIds[std::size_t(customerIndex)]);
        text(sale, 6, customerIndex == 0 ? std::string("Kontantkunde") : w.personName().toStdString());
        sqlite3_bind_int(sale, 7, type);
        sqlite3_bind_int(sale, 8, lastDayOfSales || type != code(SalesTypeCode::Completed)
                                      ? code(SalesStatusCode::NotSettled)
                                      : code(SalesStatusCode::Settled));
        sqlite3_bind_double(sale, 9, room);
        sqlite3_bind_int(sale, 10, lastDayOfSales ? 0 : 1 + dayIndex);
        step(sale, h, "sale");
        double total = 0;
        for (int l = 1; l <= size.productLinesPerSale + 1; ++l) {
            const bool tender = l > size.productLinesPerSale;
            const double price = tender ? total : 10 + w.below(500);
            const std::size_t product = std::size_t(w.below(size.products));
            sqlite3_bind_int64(line, 1, id);
            sqlite3_bind_int(line, 2, l);
            text(line, 3, tender ? std::string() : shop.productIds[product]);
            text(line, 4, tender ? std::string("Kontant") : w.productDescription().toStdString());
            sqlite3_bind_double(line, 5, price);
            sqlite3_bind_double(line, 6, price);
            sqlite3_bind_double(line, 7, tender ? 0 : price / 2);
            sqlite3_bind_double(line, 8, price);
            sqlite3_bind_double(line, 9, tender ? 0 : price / 5);
            sqlite3_bind_int(line, 10, tender ? code(TransTypeCode::Cash) : code(TransTypeCode::Product));
            text(line, 11, when);
            sqlite3_bind_int(line, 12, ymd);
            sqlite3_bind_int(line, 13, hhmm);
            sqlite3_bind_double(line, 14, room);
            step(line, h, "line");
            total += price;
        }
    }
    shop.lastSaleId = id - 1;
    sqlite3_finalize(sale);
    sqlite3_finalize(line);
    check(sqlite3_exec(h, "UPDATE Options SET NextReceiptNo = (SELECT MAX(ID) + 1 FROM Sales), NextDayEndNo = "
                          "(SELECT MAX(DayEndNo) + 1 FROM Sales); COMMIT",
                       nullptr, nullptr, nullptr),
          h, "commit");
    return shop;
}

} // namespace br::bench
