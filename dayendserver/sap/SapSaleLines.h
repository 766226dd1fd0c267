#pragma once

#include "base/Value.h"

#include <QString>

#include <vector>

namespace br {

// One line of a data set's lines file, with the fields the postings read.
struct SaleLine
{
    Value SalesID;
    Value TransType;
    Value ProductID;
    Value Description;
    Value Qty;
    Value Amount;
    Value Discount;
    Value SalesAccount;

    // TransType when it holds a whole number, otherwise none of the codes (-1).
    int transType() const;
};

// The lines of one lines file by sale, each sale's in file order. The file
// is read once and kept while it stays the same (path, size and time of its
// last change), so a run over many sales reads it once, not once per sale.
class DataSetLines
{
public:
    // The lines of the file; a file that cannot be read is the recordset's
    // error (3024 missing, 3343 damaged).
    static const DataSetLines &of(const QString &path);

    // The sale's lines; none for a sale the file does not hold.
    const std::vector<SaleLine> &linesOf(qint64 salesID) const;

private:
    std::vector<std::pair<qint64, std::vector<SaleLine>>> m_sales; // sorted by sale
};

// The lines file of the data set being run: the prefix followed by
// "DayEndSalesLines.XML" in the program folder, under the name the folder gives it.
// The name found is kept while the folder's entries stay as they were, so a
// run lists the folder once, not once per sale.
QString dataSetLinesPath();

} // namespace br
