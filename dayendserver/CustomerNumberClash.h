#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace br {

// Each till makes its new customers from its own counter, so two tills with
// registers of their own can give two customers one number. A road that
// posts a sale on a customer number first holds the sale's customer name
// against the names the shop's books know that number by; a name they do
// not know is such a clash, and nothing of the data set may be posted, or
// one customer would be billed for the other's sales.

// A sale of the data set on a customer: its number and name as the till
// wrote them, and the sale as the message names it ("bong 2 50,60").
struct CustomerUse
{
    QString number;
    QString name;
    QString sale;
};

// Whether two customer names are one: blanks around and within trimmed,
// case aside.
bool sameCustomerName(const QString &a, const QString &b);

// The message naming each clash, or empty when there is none. `known` gives
// the names the books hold for a number (none: the number is not compared,
// as a customer the books lack is told by the road itself); a use without a
// name, or with a marker the till writes in place of one ("<KONTANTSALG>"),
// is not compared. `books` says where the known name stands ("i
// regnskapet"), `salesFile` is the data set's sales file.
QString customerClashText(const std::vector<CustomerUse> &uses,
                          const std::function<QStringList(const QString &number)> &known, const QString &books,
                          const QString &salesFile);

} // namespace br
