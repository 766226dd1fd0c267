#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace br {

class Database;

// The customers a data set posts on, as the till that wrote it numbered and
// named them, and what the books know of those numbers.
//
// A customer the books lack is made in them from the data set (number and
// name). Each till makes its new customers from its own counter, so two
// tills with registers of their own can give two people one number: such a
// number is told before anything is posted, and the operator decides
// whether it is one customer or two; two get the second a number of its own
// in the books, which that till's later sales on its number go to as well.
// A name the books hold under the number is the same customer, and so is a
// customer the accounting system made (renamed there or at a till), or one
// a till renamed that itself made. The server keeps, per till, each
// customer number it posted, the names it was posted under and the number
// it has in the books (table PostedCustomers of its own database).

// A sale of the data set on a customer: its number and name as the till
// wrote them, the sale as the message names it ("bong nr. 2 50,60"), and the
// till (PointID) that made the sale.
struct CustomerUse
{
    QString number;
    QString name;
    QString sale;
    QString point;
};

// Whether two customer names are one: blanks around and within trimmed,
// case aside.
bool sameCustomerName(const QString &a, const QString &b);

// A marker the till writes in place of a name ("<KONTANTSALG>",
// "<VAREMOTTAK>", "<*** AVBRUTT ***>"): the kind of sale, no name.
bool isCustomerMarker(const QString &name);

// What the road's books know of a number: whether they hold it, the names
// they hold it by, and the till that made it when that is known there (a
// new customer in the register beside the server, made by the till whose
// settings the server has).
struct BooksCustomer
{
    bool held = false;
    QStringList names;
    QString madeAt;
};

// A customer as it goes to the books: its number there, its name, the till.
struct DataSetCustomer
{
    QString number;
    QString name;
    QString point;
};

struct CustomerSettlement
{
    // (till, the till's number) -> the number in the books, where the two differ.
    std::map<std::pair<QString, QString>, QString> renumbered;
    // Customers the books lack, to be made before the sales are posted.
    std::vector<DataSetCustomer> newCustomers;
    // Lines for the run's log: what was decided earlier and what is made.
    QStringList log;

    // The number a sale of `point` on `number` is posted on.
    QString booksNumber(const QString &point, const QString &number) const;

    // Recorded with the run's commit (see recordPostedCustomers).
    struct Posted
    {
        QString point, number, name, booksNumber;
        bool made = false;
    };
    std::vector<Posted> posted;
};

// How the road's books see a number: `books` gives what the accounting
// system (as the road sees it) holds. `booksSeeEverything`: the books are
// asked directly (SAP's company); otherwise (Visma, seen through the register
// beside the server) what the server posted earlier counts as held too.
struct CustomerBooks
{
    std::function<BooksCustomer(const QString &number)> books;
    bool booksSeeEverything = false;
    QString where; // "i regnskapet", "i kunderegisteret ved serveren"
};

// Decides the data set's customers: asks the operator about each number
// that two tills made for two customers (Ja: two customers, the data set's
// gets a free number in the books; Nei: one customer; Avbryt, Enter's
// answer: nothing is posted). An answer is recorded at once in `cn`, the
// server's database (none: nothing is known or recorded of earlier runs).
// Empty when the operator stopped the run.
std::optional<CustomerSettlement> settleDataSetCustomers(Database *cn, const std::vector<CustomerUse> &uses,
                                                         const CustomerBooks &books, const QString &title);

// Records what the run posted on each customer, inside the transaction that
// records the run (nothing is recorded of a run that posts nothing);
// `madeOnly`: only the customers made in the books, as soon as they are.
void recordPostedCustomers(Database &cn, const CustomerSettlement &settlement, bool madeOnly = false);

// Records a customer the register beside the server made and the run sent
// to the books (`point` the till whose settings the server has).
void recordRegisterCustomer(Database &cn, const QString &point, const QString &number, const QString &name);

// The till the server's register belongs to, as the records name it.
QString registerPoint(const QString &serverPointId);

// What the register beside the server (`db`, none: nothing) holds of a
// number: its names, and as the maker the register's till (`point`) where
// the customer is new there (Status 1, not yet sent).
BooksCustomer registerCustomer(Database *db, const QString &number, const QString &point);

} // namespace br
