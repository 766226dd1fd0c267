#pragma once

#include "dayendserver/DataSetCustomers.h"

#include "base/Value.h"
#include "dayendfiles/DayEndOmissions.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <stdexcept>
#include <vector>

namespace br {

class Database;
class PersistedRecordset;

// The pieces of the Visma road's run of one data set, each on bytes in
// memory, so that the run decides alone what reaches the disk.

// Input the run cannot turn into files (a customer number that is not a
// whole number, an account setting that is empty or not a number, a file
// lacking a column of the server's table): the text names the sale, the
// setting or the column. The run stops with nothing delivered.
class VismaInputError : public std::runtime_error
{
public:
    explicit VismaInputError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The till's one Options row as read at the start of the run; names match
// without regard to case, a missing column is Null.
class OptionsRow
{
public:
    static OptionsRow read(Database &db);
    Value value(const QString &name) const;
    void set(const QString &name, const Value &v) { m_values.insert(name.toLower(), v); }

private:
    QHash<QString, Value> m_values;
};

// The data set as read once from its two files: the sales in file order and
// the lines, each sale's in LineNo order.
struct DataSetLine
{
    Value SalesID, TransType, LineNo, ProductID, Description, Qty, Price, VATCode, Discount, CostPrice, Amount,
        VATAmount;
};
struct DataSetSale
{
    Value ID, SalesType, SalesDate, CustomerID, CustomerName, SelBuy, Project, OurRef;
    std::vector<DataSetLine> lines;
    Value PointID; // Null in a file without the column
};

// Fills the server's tables Sales and SalesLines with exactly the rows of
// the two files, by column name, in file order, Null kept, replacing
// whatever they held, in one transaction. A file lacking a column of its
// table is refused (VismaInputError) and the tables stay as they were.
// Returns the sales with their lines for the orders.
std::vector<DataSetSale> LoadDayEndXML(Database &cnServer, const QString &salesFile, const QString &linesFile);

// One order per sale of type 1, 2 or 4, appended to the order file's bytes.
// A line's unit price loses its VAT by the line's own figures: Price ×
// (Amount − VATAmount) / Amount, so the order is priced as the till sold
// it, whatever the database beside the server holds. Only a line without
// an amount of its own (0 or Null: given away, a quantity of 0) or without
// its VAT amount takes the rate of its tax code from the till's Tax table
// read through `tillDb`; a code that table lacks, or holds without a rate,
// stops the run naming the sale, the line and the code (VismaInputError),
// never counted as 0 %.
void writeVismaOrders(QByteArray &orders, const std::vector<DataSetSale> &sales, Database &tillDb,
                      const OptionsRow &options);

// The customers the books lack, made from the data set by number and name:
// a block "@Actor (=CustNo, Nm)" of their records, which leaves every other
// field of a customer the accounting system holds as it is.
void writeDataSetCustomers(QByteArray &vouchers, const std::vector<DataSetCustomer> &customers);

// A master-data row whose record the voucher bytes hold, as it was read.
struct WrittenRow
{
    int kind = 0; // MasterDataKind
    qint64 rowId = 0;
    Value status;
    std::vector<Value> values;
};

// The customers, products and price rows with Status other than 0, each
// kind in its block, appended to the voucher bytes. Changes nothing: the
// run resets the rows returned once the file is delivered.
std::vector<WrittenRow> writeVismaMasterData(QByteArray &vouchers, Database &tillDb, const OptionsRow &options);

// Status 0 on each written row that still holds the values it was written
// with; a row the till changed since keeps its Status for the next run.
void resetMasterDataStatus(Database &tillDb, const std::vector<WrittenRow> &rows);

// The sales of the data set the run leaves out, as open: a sale without
// its "TOTAL" line (closedSaleCondition), which a till of an earlier
// version put in a data set while it was still being paid. They are taken
// out of `sales`, and the voucher queries pass over them.
std::vector<OpenSale> leaveOutOpenSales(std::vector<DataSetSale> &sales, Database &cnServer);

// The condition (on Sales, with closedSaleValues()) of the sales whose
// products the vouchers post: the closed completed sales, and the closed
// credit sales unless Options.CreditToOrder sends them as orders.
QString postedSalesCondition(const OptionsRow &options);

// The money of the data set that waits for an account setting holding no
// account (Null, empty or 0: isNoAccount): the tenders of a kind whose
// account setting is none, the rounding without Options.Long1, the
// product lines of account 0 without Options.SalesAccount, by sale and
// amount, one group per setting. The run refuses the data set while any
// group has lines; nothing is then written and the data set stays listed.
std::vector<LeftOutGroup> vismaAccountsWaiting(Database &cnServer, const OptionsRow &options);

// What the vouchers leave out, for the question before anything is
// written: the product and return lines of those sales without a sales
// account, and the tenders of the closed completed and credit sales that
// have no account setting (the payment keys 20, 28 and 29). A kind whose
// setting holds no account makes the run refuse the data set instead
// (vismaAccountsWaiting).
std::vector<LeftOutGroup> vismaLeftOutLines(Database &cnServer, const OptionsRow &options);

// The voucher batch of the data set, from the server's tables and the
// sales in file order, under the one voucher number Options.NextVoucherNo.
// `runDate` is the batch date as yyyymmdd. Throws VismaInputError.
//
// The batch balances: the rounding goes with the products of the same
// sales (credit sales included unless Options.CreditToOrder sends them as
// orders), and the tenders of a credit sale sent as an order are posted
// against the customer's account, as they pay towards its invoice.
void writeVismaVouchers(QByteArray &vouchers, Database &cnServer, const std::vector<DataSetSale> &sales,
                        const OptionsRow &options, const QString &runDate);

} // namespace br
