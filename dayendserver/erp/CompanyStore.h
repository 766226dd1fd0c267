#pragma once

#include "erp/ErpTypes.h"

#include <QString>

namespace br {
class Database;
}

namespace br::erp {

// The company database of the simulated company: its server name and
// default receivable account, users, the chart of accounts, price lists,
// business partners, items with a price per list, the five document kinds
// with their lines and journal entries with theirs. Table and column names
// are those the company's own queries use (OITM, OINV with DocNum and
// Printed, ...).
struct CompanyDefinition
{
    QString server;            // Company.Server must name it (case-blind)
    QString name;
    QString defaultReceivable; // a new partner's receivable account
    int firstDocumentNumber = 1000; // document numbers start here; keys at 1
};

// Makes a new company database file (3204 when the file exists).
void createCompanyDatabase(const QString &path, const CompanyDefinition &definition);

// Adds to a company database made by an earlier version the columns it
// lacks (a document's total, a line's gross total and price before the
// discount), empty in the rows it holds; the rows are kept. Nothing when
// the file has them all.
void upgradeCompanyDatabase(Database &db);

// Fill a company database: passwords as stored forms (EncodePassword).
void addUser(Database &db, const QString &user, const QString &passwordHash);
void addDatabaseLogin(Database &db, const QString &user, const QString &passwordHash);
void addAccount(Database &db, const QString &code, const QString &name);
void addPriceList(Database &db, int number, const QString &name);
void addPartner(Database &db, const QString &code, const QString &name, const QString &receivableAccount);
// An item with the price 0 on every price list the company has.
void addItem(Database &db, const QString &code, const QString &name);
void setItemPrice(Database &db, const QString &code, int priceList, double price);

// The small company the tests and benches post to: a short chart of
// accounts, two price lists (1 sales, 2 cost), a few partners and items, and
// the rounding item "Avrunding". (The sample company of the README belongs
// to the sample shop and is made by brastelpos-setup.)
void fillTestCompany(Database &db);

// Where a kind of document is kept.
struct DocumentTables
{
    QString header;
    QString lines;
};
// ErpCallError for a kind that is not a document.
DocumentTables documentTables(BoObjectTypes kind);
bool isDocumentKind(BoObjectTypes kind);

} // namespace br::erp
