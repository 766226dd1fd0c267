#pragma once

#include "base/Value.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace br {

class ImportRun;

// The customer of cash sales (Options.DefaultCustomerID) through a customer
// import. An import that leaves it out (a register without it, or "delete
// every customer") does not remove it: every cash sale is booked on it, and
// a sale must never be booked on a customer the till no longer holds. Its
// row is put back as it was, and the owner is told what it means.
class DefaultCustomerKeeper
{
public:
    // Reads the default customer's row as the register holds it now.
    DefaultCustomerKeeper();
    // After the import: puts the row back when the import removed it, and
    // tells the owner. Nothing when there is no default customer, or the
    // register did not hold it before.
    void keep(ImportRun &run);

    // What the owner is told when customer `number` was put back.
    static QString keptText(const QString &number);

private:
    QString m_number;
    Value m_key;
    std::optional<std::vector<std::pair<QString, Value>>> m_row;
};

} // namespace br
