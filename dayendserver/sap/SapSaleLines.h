#pragma once

#include "base/Value.h"
#include "recordset/PersistedRecordset.h"

#include <QString>

#include <initializer_list>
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
    // The line's own date where the file carries it (Null otherwise).
    Value SalesDate;

    // TransType when it holds a whole number, otherwise none of the codes (-1).
    int transType() const;
};

// A sale the till has not closed: none of its lines is the "TOTAL" text
// line the till writes when the sale is paid (another till's sale with a
// card part approved, say). The day-end leaves it out, whatever its type,
// and a later data set carries it once it is closed. A sale without lines
// has nothing to leave out and is not counted.
bool isOpenSale(const std::vector<SaleLine> &lines);

// A product line of a completed sale (TransType 1 or 2, not the product
// "Avrunding") whose SalesAccount is empty or negative: the sale's document
// leaves it out, as the vouchers of the other roads do, while its tenders
// are posted. A SalesAccount of 0 takes the settings' account (Options.
// SalesAccount) and is posted; without that account (isNoAccount) it too
// is left out.
bool isLineWithoutSalesAccount(const SaleLine &line);

// The lines of one lines file by sale, each sale's in file order. The file
// is read once and kept while it stays the same (path, size and time of its
// last change), so a run over many sales reads it once, not once per sale,
// and the run's own totals read the same lines. A field the file lacks is
// not an error of the reading: each use asks for the fields it needs and
// gets the recordset's own error (3265) for one that is missing.
class DataSetLines
{
public:
    // The fields kept of each line, in the order the postings need them.
    static const std::vector<QString> &fieldNames();

    // The lines of the file for the postings, read when the file is not the
    // one kept; a file that cannot be read is the recordset's error (3024
    // missing, 3343 damaged), and so is one that lacks a field of a line.
    static const DataSetLines &of(const QString &path);
    // Reads the file, kept or not, and keeps it for the postings: a run
    // starts with the file as it stands then. Only the reading's errors.
    static const DataSetLines &read(const QString &path);

    // The sale's lines; none for a sale the file does not hold.
    const std::vector<SaleLine> &linesOf(qint64 salesID) const;
    // Every sale the file holds, in order of sale number.
    const std::vector<std::pair<qint64, std::vector<SaleLine>>> &sales() const { return m_sales; }
    // The rows of the file, those of no sale (no SalesID) included.
    qint64 rowCount() const { return m_rows; }
    // The recordset's error for the field when the file lacks it.
    void requireField(const QString &name) const;
    // Whether the file holds every one of these fields.
    bool hasFields(std::initializer_list<const char *> names) const;

private:
    std::vector<std::pair<qint64, std::vector<SaleLine>>> m_sales; // sorted by sale
    std::vector<std::pair<QString, RecordsetError>> m_missing;     // in the order of fieldNames()
    qint64 m_rows = 0;
};

// The lines file of the data set being run: the prefix followed by
// "DayEndSalesLines.XML" in the program folder, under the name the folder gives it.
// The name found is kept while the folder's entries stay as they were, so a
// run lists the folder once, not once per sale.
QString dataSetLinesPath();

} // namespace br
