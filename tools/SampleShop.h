#pragma once

#include <QtGlobal>

#include <span>

namespace br {
class Database;
}

namespace br::sample {

// The sample shop that brastelpos-setup makes: the till's register
// (--create-sample) and the shop's company in the accounting system
// (--create-sample-company) are both made from these lists, so that every
// sale of the sample can be posted to the sample company: its products are
// the company's items, its customers the company's partners under the same
// numbers, and every account the register posts to is in the company's chart.

struct Product
{
    const char *id;
    const char *description;
    double price; // with VAT, as the till sells it
    double cost;
    int group;    // 1 food, 2 office supplies, 3 household goods
};

struct Customer
{
    qint64 id;
    const char *name;
    const char *address;
    const char *postalCode;
    const char *postalAddress;
    const char *phone;
    int priceGroup;
};

struct Account
{
    const char *code;
    const char *name;
};

std::span<const Product> products();
// Food is sold at the middle rate (tax code 31, 15 %) to account 3010, the
// rest at the high rate (tax code 3, 25 %) to 3000.
int taxCodeOf(const Product &product);
int salesAccountOf(const Product &product);

// The customers of the register, the cash customer first: the customer of
// every sale that names no other (Options.DefaultCustomerID).
std::span<const Customer> customers();
inline constexpr qint64 CashCustomer = 10000;

// The company's chart (NS 4102): every account the register's settings and
// products name, the customers' receivable account and the output VAT.
std::span<const Account> accounts();
inline constexpr const char *ReceivableAccount = "1500";

// Price lists of the company: the till's price and its cost price.
inline constexpr int SalesPriceList = 1;
inline constexpr int CostPriceList = 2;

// Fills a new company database (erp::createCompanyDatabase) with the chart,
// the price lists, a partner per customer, an item per product with its
// prices, and the rounding item "Avrunding".
void fillCompany(Database &db);

} // namespace br::sample
