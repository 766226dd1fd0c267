// The register of a big shop, for the benches that open the till's windows on
// it: products with their own price rules, customers and a year of sales.
#pragma once

#include <QString>

#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

namespace br::bench {

// The shop's words: Norwegian descriptions and names in mixed case, bar codes.
class ShopWords
{
public:
    explicit ShopWords(std::mt19937 &random) : m_random(random) {}

    int below(int n) { return int(m_random() % unsigned(n)); }
    // As written, all capitals or all small, as a register has them.
    QString mixedCase(const QString &text);
    QString productDescription();
    QString ean13();
    QString personName();
    QString street();
    QString place();
    // `count` distinct numbers from [from, to), shuffled.
    std::vector<int> shuffledNumbers(int count, int from, int to);

private:
    std::mt19937 &m_random;
};

struct BigShopSize
{
    int products = 100000;      // each with a price for everyone and one customer's price
    int customers = 50000;
    int sales = 100000;         // of history, 300 a day, the last day's not settled
    int productLinesPerSale = 5; // then the tender and the close
    int quotes = 400;           // stored quotes among the sales, spread over the year
    int roomBills = 40;         // open room bills

    // A small shop, for the check that a bench still measures (BR_BENCH_SMALLEST).
    static BigShopSize smallest() { return {5000, 2500, 3000, 5, 20, 5}; }
    // The smallest with BR_BENCH_SMALLEST set, else the big shop.
    static BigShopSize chosen();
};

// The shop's administrator password, as the settings store it (hashed).
inline constexpr const char *AdministratorPassword = "kassesjef";

// What the fill made, for the benches to reach it.
struct BigShop
{
    std::vector<std::string> productIds;
    std::vector<std::string> barCodes;
    std::vector<int> customerIds;
    std::vector<qint64> quoteIds;
    qint64 firstSaleId = 0, lastSaleId = 0;
    int lastDay = 0;            // yyyymmdd of the last day of sales
    int firstDay = 0;
};

// Fills the till's empty database on a raw handle (with the text functions
// registered) in one transaction, options included: gross prices, two tax
// codes, the cash customer, three card keys, a customer counter and the
// administrator's password (AdministratorPassword). The
// sales are written as the till leaves them (BenchRegister.h); a sale the
// day-end would not take as closed ends the bench.
BigShop fillBigShop(sqlite3 *h, const BigShopSize &size, std::mt19937 &random);

} // namespace br::bench
