/*
 * Turns one loaded data set into the text of an order file and a voucher file. LoadDayEndXML must
 * run first: it refills the server's Sales and SalesLines tables and returns the same sales in
 * memory. Orders and the customer ledger follow the sales in memory, while the sums of sales,
 * rounding and tenders come from SQL over the tables, so a sale left out or renumbered must be so
 * in both. Text goes into byte arrays the caller owns, and master-data rows are marked as sent by
 * a separate call after delivery. Unusable input is thrown as VismaInputError.
 */
#include "visma/VismaRecords.h"
#include "sales/TenderNames.h"

#include "accounting/MasterDataRecords.h"
#include "accounting/OrderFileRecords.h"
#include "accounting/VoucherFile.h"
#include "base/AccountSetting.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "dayendfiles/AccountsWaiting.h"
#include "dayendfiles/DayEndOmissions.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "recordset/PersistedRecordset.h"
#include "sales/SettingLabels.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace br {

namespace {

// ---- Options ----

// A switch of Options: set when it holds a number other than 0 (a ticked
// box is stored as -1 or 1).
bool switchOn(const Value &v)
{
    // Null, empty and text that is no number count as off, so a column the Options table lacks
    // reads as an unticked box.
    return !v.isNull() && !v.isEmpty() && IsNumber(v) && v.toDouble() != 0.0;
}

// A tax code setting a group needs: a whole number, else the run stops
// naming the setting.
qint64 neededSetting(const OptionsRow &options, const QString &name)
{
    // A 0 passes here; a Null, blank or non-numeric value stops the run. The message uses the
    // setting's label, with the operator's own name for it where Options has a column for one.
    const Value v = options.value(name);
    if (v.isNull() || v.isEmpty() || (v.isText() && v.toText().trimmed().isEmpty()) || !IsNumber(v))
        throw VismaInputError(QStringLiteral("Innstillingen %1 er tom eller ikke et tall ('%2'), og dagsoppgjøret "
                                             "trenger den. Rett innstillingen og kjør datasettet på nytt.")
                                  .arg(settingLabel(name, keyNameColumn(name).isEmpty()
                                                              ? QString()
                                                              : NullToSpace(options.value(keyNameColumn(name)))),
                                       v.toText()));
    return v.toInteger();
}

// The account of a setting a row is about to be written on. The run has
// refused a data set whose money waits for a setting without an account
// (vismaAccountsWaiting), so none reaches here; should one, the run stops
// before a row without an account is written.
qint64 neededAccount(const OptionsRow &options, const QString &name)
{
    // This is the same ledgerAccount test that vismaAccountsWaiting makes, so the early check and
    // the writing agree on what counts as an account.
    if (const auto account = ledgerAccount(options.value(name)))
        return *account;
    const QString keyColumn = keyNameColumn(name);
    throw VismaInputError(QStringLiteral("%1 har ingen konto ('%2'), og dagsoppgjøret trenger den. Skriv inn kontoen i "
                                         "innstillingene, og kjør datasettet på nytt.")
                              .arg(settingLabel(name, keyColumn.isEmpty() ? QString()
                                                                          : NullToSpace(options.value(keyColumn))),
                                   options.value(name).toText()));
}

// ---- Load ----

Value field(PersistedRecordset &rs, int position);

// Replaces the table's rows with the file's. The table's columns decide what is read: each must
// exist in the file by name, while further columns of the file are ignored. The caller provides
// the transaction, since the old rows are deleted before the new ones are in.
void loadTable(Database &cnServer, const QString &table, PersistedRecordset &file, const QString &fileName)
{
    const std::vector<ColumnSpec> columns = cnServer.Fields(table);
    std::vector<int> positions;
    QStringList names;
    QStringList marks;
    for (const ColumnSpec &c : columns) {
        const int at = file.fieldIndex(c.name);
        if (at < 0)
            throw VismaInputError(QStringLiteral("Filen '%1' mangler kolonnen %2, som tabellen %3 i 'BRDayEndServer.mdb' "
                                                 "har. Datasettet er ikke lest inn.")
                                      .arg(QFileInfo(fileName).fileName(), c.name, table));
        positions.push_back(at);
        names << c.name;
        marks << QStringLiteral("?");
    }
    // The old rows go only after every column has been found. A file without rows therefore leaves
    // the table empty, not with the previous data set's rows.
    cnServer.Execute(QStringLiteral("DELETE FROM %1").arg(table), dbFailOnError);
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    std::vector<Value> values(positions.size());
    if (file.RecordCount() == 0)
        return;
    // A row the table refuses (a text too long, a number that is none) is
    // told with its file, its number there and its sale, so the owner can
    // find it.
    const int saleColumn = file.fieldIndex(table == QLatin1String("SalesLines") ? QStringLiteral("SalesID")
                                                                                 : QStringLiteral("ID"));
    // For Sales the position is -1, which field() turns into Null, so the message leaves out the
    // line number.
    const int lineColumn = table == QLatin1String("SalesLines") ? file.fieldIndex(QStringLiteral("LineNo")) : -1;
    for (file.MoveFirst(); !file.Eof(); file.MoveNext()) {
        for (size_t i = 0; i < positions.size(); ++i)
            values[i] = file.value(positions[i]);
        try {
            cnServer.Execute(insert, values, dbFailOnError);
        } catch (const DbError &e) {
            QString row = QStringLiteral("rad %1 av %2").arg(file.AbsolutePosition() + 1).arg(file.RecordCount());
            const Value sale = field(file, saleColumn);
            const Value line = field(file, lineColumn);
            if (!sale.isNull() && !sale.toText().trimmed().isEmpty()) {
                row += QStringLiteral(" (bong nr. %1").arg(sale.toText().trimmed());
                if (!line.isNull() && !line.toText().trimmed().isEmpty())
                    row += QStringLiteral(", linje %1").arg(line.toText().trimmed());
                row += u')';
            }
            // The error keeps its number and only its text grows, so a handler that looks at the
            // number sees the same error as before.
            throw DbError(e.number(), e.description()
                                          + QStringLiteral("\nGjelder %1 i filen '%2'. Datasettet er ikke lest inn.")
                                                .arg(row, QFileInfo(fileName).fileName()));
        }
    }
}

// A negative position means that the file lacks the column. It gives Null, so callers can pass on
// the result of fieldIndex without testing it.
Value field(PersistedRecordset &rs, int position)
{
    return position < 0 ? Value::null() : rs.value(position);
}

// ---- Orders ----

// "####0.00"; Null stays Null, which the line writer writes as 0.
Value twoDecimals(const Value &v)
{
    if (v.isNull() || v.isEmpty())
        return Value::null();
    // The result is text with a fixed number of decimals: 12.5 becomes 12.50.
    return Value(formatFixed(v.toDouble(), 2));
}

// A quantity to the gram, as the till stored it (2.00, 0.235); Null as above.
Value quantity(const Value &v)
{
    if (v.isNull() || v.isEmpty())
        return Value::null();
    return Value(quantityText(v.toDouble()));
}

// The rates of the till's Tax table beside the server, each code read once;
// empty for a code the table lacks or holds without a rate.
class TaxRates
{
public:
    // Keeps a reference to the database, which must outlive this object. One object serves a whole
    // writeVismaOrders call, so a rate stays the same through all its orders.
    explicit TaxRates(Database &db) : m_db(db) {}
    std::optional<double> rate(const Value &code)
    {
        const QString key = code.toText();
        auto it = m_rates.find(key);
        if (it != m_rates.end())
            return *it;
        auto rs = m_db.OpenRecordset(QStringLiteral("SELECT Rate FROM Tax WHERE TaxCode = ?"), {code}, dbOpenSnapshot);
        std::optional<double> r;
        if (!rs->Eof() && !rs->value(0).isNull() && IsNumber(rs->value(0)))
            r = rs->value(0).toDouble();
        // A code without a rate is stored too, as an empty optional, so many lines with the same
        // unknown code cost one query.
        m_rates.insert(key, r);
        return r;
    }

private:
    Database &m_db;
    QHash<QString, std::optional<double>> m_rates;
};

// Tells whether the price calculation may use a line's own amounts. When it is false for either
// Amount or VATAmount, the line's tax code decides instead.
bool hasAmount(const Value &v)
{
    return !v.isNull() && !v.isEmpty() && IsNumber(v);
}

// ---- Vouchers ----

struct VoucherContext
{
    // Both references are borrowed from writeVismaVouchers, whose writer and options outlive this
    // object. All lines of one call share voNo and deptNo.
    VoucherFileWriter &file;
    const OptionsRow &options;
    Value voNo;
    Value deptNo;

    // The sign rule: above 0 on the credit side, anything else on the debit
    // side; `counter`, when not 0, stands on the other side.
    void line(const Value &date, int voTp, const Value &text, qint64 account, qint64 taxCode, double amount,
              const Value &invoNo = QString(), const Value &agRef = QString(), qint64 counter = 0)
    {
        // The side carries the sign, so Am is written without one. With account 3000 and amount
        // 250, CrAcNo is 3000 and Am 250; with -250, DbAcNo is 3000 and Am still 250. The tax code
        // goes with the account, and the counter side gets 0. An amount of 0 falls on the debit
        // side.
        const bool credit = amount > 0;
        VoucherRow r;
        r.VoNo = voNo;
        r.VoDt = date;
        r.VoTp = voTp;
        r.Txt = text;
        r.DbAcCl = 0;
        r.DbAcNo = credit ? counter : account;
        r.DbTxCd = credit ? qint64(0) : taxCode;
        r.CrAcCl = 0;
        r.CrAcNo = credit ? account : counter;
        r.CrTxCd = credit ? taxCode : qint64(0);
        r.Am = std::fabs(amount);
        r.InvoNo = invoNo;
        r.Ref = QString();
        r.AgRef = agRef;
        r.Task = 0;
        r.DueDt = 0;
        r.R1 = deptNo;
        r.R2 = r.R3 = r.R4 = r.R5 = r.R6 = 0;
        file.WriteVoucherLine(r);
    }
};

struct TenderKind
{
    // The name of a setting in Options, not an account number. It is looked up when a line is
    // about to be written, so a kind that is not used needs no account.
    QString account;
    Value text;
    int voTp;
};

// Gives the account setting, text and voucher type of a tender. Types 13, 14 and 15 have none here
// because the customer ledger posts them. The tender loop skips a type without a case, and
// vismaLeftOutLines uses the same answer to find such tenders beforehand. An account setting added
// here must also be added to the list in vismaAccountsWaiting.
std::optional<TenderKind> tenderKind(qint64 transType, const OptionsRow &options)
{
    switch (transType) {
    case 16:
        return TenderKind{QStringLiteral("IOUAccount"), options.value(QStringLiteral("IOUName")), 1};
    case 10:
        return TenderKind{QStringLiteral("CashAccount"), QStringLiteral("Kontanter"), 88};
    // Shares the account of type 10 but keeps its own text. The tenders are grouped by type, so
    // the two give separate lines.
    case 11:
        return TenderKind{QStringLiteral("CashAccount"), QStringLiteral("Tilbake"), 88};
    case 12:
        return TenderKind{QStringLiteral("BankAccount"), QStringLiteral("Bank"), 88};
    default:
        break;
    }
    if (transType >= 21 && transType <= 27) {
        // Type 21 gives Card1Account and Card1Name, type 27 gives Card7Account and Card7Name.
        const int n = int(transType - 20);
        return TenderKind{QStringLiteral("Card%1Account").arg(n), options.value(QStringLiteral("Card%1Name").arg(n)), 88};
    }
    return std::nullopt;
}

// The customer number of a sale's ledger line: a whole number, else the
// run stops naming the sale.
qint64 customerAccount(const Value &saleId, const Value &c)
{
    double n = 0;
    const bool number = !c.isNull() && !c.isEmpty() && IsNumber(c);
    if (number)
        n = c.toDouble();
    // 1042 passes, while 1042.5, a blank and a text such as A12 stop the run. The test is made
    // when a ledger line is about to be written, so a cash sale without a customer number is not
    // refused.
    if (!number || n != std::floor(n))
        throw VismaInputError(QStringLiteral("Bong nr. %1 har kundenummeret '%2', som ikke er et heltall. "
                                             "Kundereskontroen kan ikke føres for salget.")
                                  .arg(saleId.toText(), c.toText()));
    return qint64(n);
}

qint64 customerAccount(const DataSetSale &sale)
{
    return customerAccount(sale.ID, sale.CustomerID);
}

} // namespace

// ---- Options ----

OptionsRow OptionsRow::read(Database &db)
{
    // Copies the first row of Options. The copy does not follow later changes, so the voucher
    // number stays the same for the run even after the counter in the table has moved on. An empty
    // table gives an object whose settings are all Null.
    OptionsRow row;
    auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM Options"), std::vector<Value>{}, dbOpenSnapshot);
    if (rs->Eof())
        return row;
    // Names are stored in lower case and value() lowers its argument, so the case of a column name
    // does not matter.
    for (int i = 0; i < rs->fieldCount(); ++i)
        row.m_values.insert(rs->fieldName(i).toLower(), rs->value(i));
    return row;
}

Value OptionsRow::value(const QString &name) const
{
    // An unknown name gives Null just as an unset setting does, so a misspelt name raises no error
    // here.
    return m_values.value(name.toLower(), Value::null());
}

// ---- Load ----

std::vector<DataSetSale> LoadDayEndXML(Database &cnServer, const QString &salesFile, const QString &linesFile)
{
    // Both files are opened before either table is emptied, so a file that cannot be opened leaves
    // the tables as they were.
    PersistedRecordset sales = PersistedRecordset::open(salesFile);
    PersistedRecordset lines = PersistedRecordset::open(linesFile);
    // One transaction covers both tables, so the lines of one data set cannot end up beside the
    // sales of another.
    inTransaction(cnServer, [&] {
        loadTable(cnServer, QStringLiteral("Sales"), sales, salesFile);
        loadTable(cnServer, QStringLiteral("SalesLines"), lines, linesFile);
    });

    std::vector<DataSetSale> out;
    // Maps a sale's ID to its index in out. An index stays valid while the vector grows, where a
    // pointer would not.
    std::unordered_map<qint64, size_t> byId;
    if (sales.RecordCount() > 0) {
        const auto at = [&](const char *name) { return sales.fieldIndex(QLatin1String(name)); };
        const int id = at("ID"), type = at("SalesType"), date = at("SalesDate"), cust = at("CustomerID"),
                  name = at("CustomerName"), sel = at("SelBuy"), project = at("Project"), ref = at("OurRef"),
                  point = at("PointID");
        for (sales.MoveFirst(); !sales.Eof(); sales.MoveNext()) {
            // The values follow the order of the struct's members. The empty braces are the sale's
            // lines, which are filled in below.
            DataSetSale s{field(sales, id),   field(sales, type),  field(sales, date),    field(sales, cust),
                          field(sales, name), field(sales, sel),   field(sales, project), field(sales, ref),
                          {},                 field(sales, point)};
            // emplace keeps the first entry, so if an ID occurs twice the lines go to the first of
            // the two sales.
            byId.emplace(s.ID.toInteger(), out.size());
            out.push_back(std::move(s));
        }
    }
    if (lines.RecordCount() > 0) {
        const auto at = [&](const char *name) { return lines.fieldIndex(QLatin1String(name)); };
        const int sid = at("SalesID"), tt = at("TransType"), no = at("LineNo"), prod = at("ProductID"),
                  descr = at("Description"), qty = at("Qty"), price = at("Price"), vat = at("VATCode"),
                  disc = at("Discount"), cost = at("CostPrice"), amount = at("Amount"), vatAmount = at("VATAmount");
        for (lines.MoveFirst(); !lines.Eof(); lines.MoveNext()) {
            const Value salesId = field(lines, sid);
            if (salesId.isNull())
                continue;
            const auto sale = byId.find(salesId.toInteger());
            // A line whose sale is not in the sales file gets no place in memory. Its row stays in
            // SalesLines, but the voucher sums join on Sales.ID and so pass over it as well.
            if (sale == byId.end())
                continue;
            out[sale->second].lines.push_back({salesId, field(lines, tt), field(lines, no), field(lines, prod),
                                               field(lines, descr), field(lines, qty), field(lines, price),
                                               field(lines, vat), field(lines, disc), field(lines, cost),
                                               field(lines, amount), field(lines, vatAmount)});
        }
    }
    // Orders are written in the order of these lines. The sort is stable, so lines with equal
    // numbers keep the order of the file.
    for (DataSetSale &s : out)
        std::stable_sort(s.lines.begin(), s.lines.end(), [](const DataSetLine &a, const DataSetLine &b) {
            return a.LineNo.toInteger() < b.LineNo.toInteger();
        });
    return out;
}

// ---- Orders ----

void writeVismaOrders(QByteArray &orders, const std::vector<DataSetSale> &sales, Database &tillDb,
                      const OptionsRow &options)
{
    // Starts at 0 on each call, so when runDataSet writes the orders again after a renumbering,
    // into a fresh buffer, the earlier attempt leaves no trace in the count.
    qint32 lineNo = 0;
    OrderRecordWriter writer(orders, OrderRecordLayout::Server, lineNo);
    TaxRates rates(tillDb);
    // Collected over all sales and thrown once after the loop, so the operator sees every missing
    // code in one message.
    QStringList unknownCodes;
    const Value stockNo = options.value(QStringLiteral("StockNo"));
    for (const DataSetSale &sale : sales) {
        // A Null type becomes -1 and is skipped like any type other than 1, 2 and 4.
        const qint64 type = sale.SalesType.isNull() ? -1 : sale.SalesType.toInteger();
        if (type != 1 && type != 2 && type != 4)
            continue;
        OrderHead h;
        // Type 1 becomes a sale order of type OrderTypeSale, type 2 a sale order of type 1, and
        // type 4 a loan order of type 1.
        h.OrderKind = type <= 3 ? qint64(OrderKindSale) : qint64(OrderKindLoan);
        h.OrderType = type == 2 || type == 4 ? qint64(1) : qint64(OrderTypeSale);
        h.OrderDate = sale.SalesDate;
        h.Column6 = 0;
        h.CustomerNo = sale.CustomerID;
        h.CustomerName = sale.CustomerName;
        h.SellerNo = sale.SelBuy;
        h.DeptNo = 0;
        h.Project = NullToZero(sale.Project);
        h.Column45 = h.Column46 = h.Column47 = h.Column48 = 0;
        h.ReceiptNo = sale.ID;
        // Cut to 20 characters. Null is passed on as it is, so it does not turn into an empty
        // text.
        h.OurRef = sale.OurRef.isNull() ? sale.OurRef : Value(sale.OurRef.toText().left(20));
        writer.WriteEDIOrderHead(h, stockNo);
        for (const DataSetLine &line : sale.lines) {
            // Lines of type 1, 2 and 60 go on the order; tenders and payments do not. Type 60
            // appears nowhere but here, since no voucher line is made from it.
            const qint64 tt = line.TransType.isNull() ? -1 : line.TransType.toInteger();
            if (tt != 1 && tt != 2 && tt != 60)
                continue;
            OrderLine l;
            l.ProductNo = line.ProductID;
            l.Description = line.Description;
            l.Quantity = quantity(line.Qty);
            // The order carries prices without VAT. The line's own amounts come first: price 125,
            // amount 250 and VAT 50 give 125 * 200 / 250 = 100. An amount that rounds to 0.00
            // cannot be divided by, so such a line falls through to its tax code, as does one that
            // lacks either amount.
            if (line.Price.isNull() || line.Price.isEmpty()) {
                l.Price = Value::null();
            } else if (hasAmount(line.Amount) && hasAmount(line.VATAmount)
                       && std::llround(line.Amount.toDouble() * 100) != 0) {
                const double amount = line.Amount.toDouble();
                l.Price = twoDecimals(Value(line.Price.toDouble() * (amount - line.VATAmount.toDouble()) / amount));
            } else if (line.VATCode.isNull() || line.VATCode.toText().trimmed().isEmpty()) {
                // A line without a tax code carries no VAT.
                l.Price = twoDecimals(line.Price);
            } else if (const auto rate = rates.rate(line.VATCode)) {
                // The price includes the VAT, so it is divided out, not subtracted: 125 at a rate
                // of 25 gives 125 * 100 / 125 = 100.
                l.Price = twoDecimals(Value(line.Price.toDouble() * 100.0 / (100.0 + *rate)));
            } else {
                unknownCodes << QStringLiteral("Bong nr. %1: produkt %2, avgiftskode %3")
                                    .arg(sale.ID.toText(), NullToSpace(line.ProductID).trimmed(),
                                         line.VATCode.toText().trimmed());
                // The line is left out of the buffer and the loop goes on to find further codes;
                // the throw below makes sure that an order lacking lines is not used.
                continue;
            }
            l.Discount = twoDecimals(line.Discount);
            l.CostPrice = twoDecimals(line.CostPrice);
            l.Column17 = QString();
            l.Column18 = 0;
            l.Column19 = 0;
            writer.WriteEDIOrderLine(l);
        }
    }
    // When this throws, the buffer already holds the orders written so far, so the caller must
    // drop it.
    if (!unknownCodes.isEmpty())
        throw VismaInputError(
            QStringLiteral("Disse ordrelinjene har ikke beløp og mva av sine egne, og avgiftskoden deres finnes ikke "
                           "(eller mangler sats) i tabellen Tax i 'BrastelPOS.mdb' ved dagsoppgjørsserveren, så prisen "
                           "uten mva kan ikke regnes ut:\n%1\n\nLegg inn avgiftskodene under Fil → Avgiftskoder i "
                           "kassen som dagsoppgjørsserveren bruker, og kjør datasettet på nytt. Ingenting er skrevet.")
                .arg(unknownCodes.join(QLatin1Char('\n'))));
}

// ---- Master data ----

std::vector<WrittenRow> writeVismaMasterData(QByteArray &vouchers, Database &tillDb, const OptionsRow &options)
{
    VoucherFileWriter file(vouchers);
    std::vector<WrittenRow> written;
    for (MasterDataKind kind : {MasterDataKind::Customers, MasterDataKind::Products, MasterDataKind::Prices}) {
        // The rowid is fetched so that resetMasterDataStatus can find the same row again. A row
        // whose Status is Null does not satisfy the condition and is not sent.
        auto rs = tillDb.OpenRecordset(
            QStringLiteral("SELECT rowid AS BrRowNo, * FROM %1 WHERE Status <> 0").arg(masterDataTable(kind)),
            std::vector<Value>{}, dbOpenSnapshot);
        // A kind without changed rows writes no block head either.
        if (rs->Eof())
            continue;
        writeMasterDataBlockHead(file, kind, MasterDataLayout::Server);
        const QStringList fields = masterDataFields(kind, MasterDataLayout::Server);
        for (; !rs->Eof(); rs->MoveNext()) {
            WrittenRow row{int(kind), rs->value(QStringLiteral("BrRowNo")).toInteger(),
                           rs->value(QStringLiteral("Status")), {}};
            for (const QString &f : fields)
                row.values.push_back(rs->value(f));
            // The price flag is added to a copy because it comes from Options and is no column of
            // the table. In row.values it would give resetMasterDataStatus one value more than its
            // statement has placeholders.
            std::vector<Value> record = row.values;
            if (kind == MasterDataKind::Prices)
                record.push_back(grossPricesFlag(options.value(QStringLiteral("GrossPrices"))));
            file.writeRecord(record);
            written.push_back(std::move(row));
        }
    }
    // Nothing is marked as sent here. The caller keeps these rows until both files are delivered
    // and then passes them to resetMasterDataStatus.
    return written;
}

void writeDataSetCustomers(QByteArray &vouchers, const std::vector<DataSetCustomer> &customers)
{
    if (customers.empty())
        return;
    VoucherFileWriter file(vouchers);
    // The empty line parts this block from what is already in the buffer; a block that comes first
    // gets none.
    if (!vouchers.isEmpty())
        file.writeLine();
    file.writeLine(QStringLiteral("@Actor (=CustNo, Nm)"));
    file.writeLine();
    // The values must stand in the order the head names them, number and then name.
    for (const DataSetCustomer &c : customers)
        file.writeRecord({Value(c.number), Value(c.name)});
}

void resetMasterDataStatus(Database &tillDb, const std::vector<WrittenRow> &rows)
{
    if (rows.empty())
        return;
    inTransaction(tillDb, [&] {
        for (const WrittenRow &row : rows) {
            const auto kind = MasterDataKind(row.kind);
            // A row is cleared only if it still holds what was sent. If a customer's phone number
            // was changed after the writing, no row matches, which is no error, and the customer
            // goes again in the next run. IS is used because it finds Null equal to Null, which
            // the = operator does not.
            QString sql = QStringLiteral("UPDATE %1 SET Status = 0 WHERE rowid = ? AND Status IS ?")
                              .arg(masterDataTable(kind));
            for (const QString &f : masterDataFields(kind, MasterDataLayout::Server))
                sql += QStringLiteral(" AND %1 IS ?").arg(f);
            // The values must follow the placeholders: rowid, Status, then the fields in the order
            // of masterDataFields.
            std::vector<Value> values{row.rowId, row.status};
            values.insert(values.end(), row.values.begin(), row.values.end());
            tillDb.Execute(sql, values, dbFailOnError);
        }
    });
}

// ---- Vouchers ----

QString postedSalesCondition(const OptionsRow &options)
{
    // With CreditToOrder on, only type 1 is posted, as credit sales then go as orders; otherwise
    // types 1 and 2. A query that uses this text must be given closedSaleValues() as its
    // parameters, as the queries here are.
    return (switchOn(options.value(QStringLiteral("CreditToOrder")))
                ? QStringLiteral("Sales.SalesType = 1")
                : QStringLiteral("Sales.SalesType > 0 AND Sales.SalesType < 3"))
           + QStringLiteral(" AND ") + closedSaleCondition();
}

std::vector<OpenSale> leaveOutOpenSales(std::vector<DataSetSale> &sales, Database &cnServer)
{
    const std::vector<OpenSale> open =
        openSales(cnServer, QStringLiteral("Sales.SalesType > 0 AND Sales.SalesType < 3 AND Sales.SalesStatus = 0"),
                  {});
    if (open.empty())
        return open;
    // Only the vector is changed. The rows stay in the server's tables, where the voucher queries
    // keep them out through closedSaleCondition. A sale with a Null ID cannot be matched and stays
    // in.
    std::erase_if(sales, [&open](const DataSetSale &sale) {
        return std::any_of(open.begin(), open.end(),
                           [&sale](const OpenSale &o) { return !sale.ID.isNull() && o.id == sale.ID.toInteger(); });
    });
    return open;
}

std::vector<LeftOutGroup> vismaAccountsWaiting(Database &cnServer, const OptionsRow &options)
{
    const OptionLookup option = [&options](const QString &column) { return options.value(column); };
    // The tenders of types 1 and 2 are posted whatever CreditToOrder says, so their accounts are
    // checked against both. Products and rounding follow the setting and are checked with the
    // narrower condition below.
    const QString tendered = QStringLiteral("Sales.SalesStatus = 0 AND Sales.SalesType > 0 AND Sales.SalesType < 3 AND ")
                             + closedSaleCondition();
    const QString posted = QStringLiteral("Sales.SalesStatus = 0 AND ") + postedSalesCondition(options);
    // Must hold each account setting that tenderKind can name, or a missing account would first be
    // noticed while the vouchers are being written.
    QStringList settings{QStringLiteral("CashAccount"), QStringLiteral("BankAccount"), QStringLiteral("IOUAccount")};
    for (int i = 1; i <= 7; ++i)
        settings << QStringLiteral("Card%1Account").arg(i);
    std::vector<LeftOutGroup> out;
    const auto check = [&](const QString &setting, const QString &condition) {
        if (ledgerAccount(options.value(setting)))
            return;
        LeftOutGroup group = moneyWaitingForAccount(cnServer, setting, condition, closedSaleValues(), option);
        // A setting without an account is harmless while no money waits for it, so an unused card
        // does not hold up the data set. An empty result lets the run go on.
        if (!group.lines.empty())
            out.push_back(std::move(group));
    };
    for (const QString &setting : settings)
        check(setting, tendered);
    // Long1 is the account the rounding lines are posted on.
    check(QStringLiteral("Long1"), posted);
    check(QStringLiteral("SalesAccount"), posted);
    return out;
}

std::vector<LeftOutGroup> vismaLeftOutLines(Database &cnServer, const OptionsRow &options)
{
    std::vector<TenderWithoutAccount> kinds;
    // Picks the tender types that tenderKind has no answer for, which are the ones the tender loop
    // of writeVismaVouchers skips without a word.
    for (int type = 10; type <= 29; ++type)
        if (isTenderType(type) && !tenderKind(type, options))
            kinds.push_back({type, tenderName(type, [&options](const QString &column) { return options.value(column); })});
    // The two conditions are those the voucher queries use for products and for tenders, so what
    // is reported here is limited to sales that are posted. The result has two groups, whether or
    // not there are lines to report.
    return {linesWithoutSalesAccount(cnServer, QStringLiteral("Sales.SalesStatus = 0 AND ") + postedSalesCondition(options),
                                     closedSaleValues()),
            tendersWithoutAccount(cnServer,
                                  QStringLiteral("Sales.SalesStatus = 0 AND Sales.SalesType > 0 AND Sales.SalesType < 3 "
                                                 "AND ")
                                      + closedSaleCondition(),
                                  closedSaleValues(), kinds)};
}

void writeVismaVouchers(QByteArray &vouchers, Database &cnServer, const std::vector<DataSetSale> &sales,
                        const OptionsRow &options, const QString &runDate)
{
    VoucherFileWriter file(vouchers);
    // The number is read, not advanced: runDataSet moves the counter after the work files are
    // written. A throw further down leaves the buffer half filled, but at that point no work file
    // has been opened.
    VoucherContext v{file, options, options.value(QStringLiteral("NextVoucherNo")),
                     voucherDepartment(options.value(QStringLiteral("DeptNo")))};
    file.WriteVoucherBatchHead(runDate, QStringLiteral("Overføring fra butikkdata"), QStringLiteral("1"));
    const bool creditToOrder = switchOn(options.value(QStringLiteral("CreditToOrder")));

    // Sales: completed sales always, credit sales when they are not sent as
    // orders; of the closed sales only.
    const QString salesTypes = postedSalesCondition(options);
    auto groups = cnServer.OpenRecordset(
        QStringLiteral("SELECT SalesLines.SalesAccount, SalesLines.VATCode, sum(SalesLines.Amount), Sales.SalesDate "
                       "FROM Sales, SalesLines WHERE Sales.ID = SalesLines.SalesID AND (SalesLines.TransType = 1 OR "
                       "SalesLines.TransType = 2) AND SalesLines.SalesAccount >= 0 AND Sales.SalesStatus = 0 AND %1 "
                       "GROUP BY Sales.SalesDate, SalesLines.SalesAccount, SalesLines.VATCode "
                       "ORDER BY Sales.SalesDate, SalesLines.SalesAccount, SalesLines.VATCode")
            .arg(salesTypes),
        closedSaleValues(), dbOpenSnapshot);
    for (; !groups->Eof(); groups->MoveNext()) {
        // Rounding comes before the test for 0, so a sale and its return that leave a tiny
        // remainder in the floating-point sum write no line.
        const double sum = roundToCents(groups->value(2).toDouble());
        if (sum == 0.0)
            continue;
        const Value account = groups->value(0);
        const Value tax = groups->value(1);
        // An account of 0 on the line means the general SalesAccount setting. Negative and Null
        // accounts do not get this far, as the query leaves them out.
        const qint64 ac = !account.isNull() && account.toDouble() > 0 ? account.toInteger()
                                                                       : neededAccount(options, QStringLiteral("SalesAccount"));
        // A tax code that is Null, not a number, or 0 or below is replaced by DefaultVATCode. That
        // setting is read only when a group needs it.
        const qint64 tc = !tax.isNull() && IsNumber(tax) && tax.toDouble() > 0
                              ? tax.toInteger()
                              : neededSetting(options, QStringLiteral("DefaultVATCode"));
        v.line(groups->value(3), 11, QStringLiteral("Salg"), ac, tc, sum);
    }

    // Rounding: of the sales whose products are posted, so a credit sale's
    // rounding goes with its products and its credit line, and a payment's
    // with the payment, also on a day without products.
    {
        auto rounding = cnServer.OpenRecordset(
            QStringLiteral("SELECT sum(SalesLines.Amount), Sales.SalesDate FROM Sales, SalesLines WHERE Sales.ID = "
                           "SalesLines.SalesID AND SalesLines.ProductID = 'Avrunding' AND SalesLines.TransType = 0 "
                           "AND Sales.SalesStatus = 0 AND %1 GROUP BY Sales.SalesDate "
                           "ORDER BY Sales.SalesDate")
                .arg(salesTypes),
            closedSaleValues(), dbOpenSnapshot);
        // There is one line for each sales date. Long1 is looked up only for a sum other than 0,
        // so a day whose rounding evens out needs no such account.
        for (; !rounding->Eof(); rounding->MoveNext()) {
            const double sum = roundToCents(rounding->value(0).toDouble());
            if (sum != 0.0)
                v.line(rounding->value(1), 39, QStringLiteral("Avrunding"), neededAccount(options, QStringLiteral("Long1")),
                       0, sum);
        }
    }

    // Tenders: a sum of 0 still writes its line. Those of a credit sale sent
    // as an order pay towards the invoice the accounting system makes of it:
    // they are posted per customer, against the customer's account, as the
    // order's products are not among the sales.
    auto tenders = cnServer.OpenRecordset(
        QStringLiteral("SELECT SalesLines.TransType, sum(SalesLines.Amount), Sales.SalesDate, "
                       "CASE WHEN Sales.SalesType = %1 THEN Sales.CustomerID END AS Counter, "
                       "MIN(Sales.ID) FROM Sales, SalesLines "
                       "WHERE Sales.ID = SalesLines.SalesID AND Sales.SalesType > 0 AND Sales.SalesType < 3 AND "
                       "Sales.SalesStatus = 0 AND %2 GROUP BY Sales.SalesDate, Counter, SalesLines.TransType "
                       "ORDER BY Sales.SalesDate, Counter, SalesLines.TransType")
            .arg(creditToOrder ? 2 : -1)
            .arg(closedSaleCondition()),
        closedSaleValues(), dbOpenSnapshot);
    // With CreditToOrder on, the CASE gives credit sales their customer number as Counter, so
    // their tenders form a group for each customer. With it off, the CASE compares with -1, which
    // no selected sale has, so Counter is Null and each date and type gives one group.
    for (; !tenders->Eof(); tenders->MoveNext()) {
        const Value tt = tenders->value(0);
        if (tt.isNull())
            continue;
        const auto kind = tenderKind(tt.toInteger(), options);
        if (!kind)
            continue;
        const double sum = roundToCents(tenders->value(1).toDouble());
        // A kind without an account took nothing (the run refuses it
        // otherwise): its line of 0 has nowhere to stand.
        if (sum == 0.0 && !ledgerAccount(options.value(kind->account)))
            continue;
        const qint64 account = neededAccount(options, kind->account);
        const Value counter = tenders->value(3);
        // A Null Counter leaves the other side of the line at 0. If the customer number is
        // unusable, the message names the lowest sale ID of the group, as the group has no single
        // sale of its own.
        const qint64 customer = counter.isNull() ? 0 : customerAccount(tenders->value(4), counter);
        v.line(tenders->value(2), kind->voTp, kind->text, account, 0, sum, QString(), QString(), customer);
    }

    // Customer ledger, sale by sale in file order.
    for (const DataSetSale &sale : sales) {
        // This loop does not test whether a sale is closed. It relies on leaveOutOpenSales having
        // removed the open ones from the vector. Types above 2 are included, so payments on those
        // sales are posted too.
        if (sale.SalesType.isNull() || sale.SalesType.toInteger() <= 0)
            continue;
        auto lines = cnServer.OpenRecordset(
            QStringLiteral("SELECT TransType, Amount, String1 FROM SalesLines WHERE SalesID = ? ORDER BY LineNo"),
            {sale.ID}, dbOpenSnapshot);
        // Sale 1207 gives BONG1207. It stands as invoice number on credit and advance lines, while
        // a payment of type 15 instead carries the line's String1 in AgRef.
        const QString bong = QStringLiteral("BONG") + sale.ID.toText();
        // A credit sale sent as an order: the order's invoice charges its
        // products, and the credit line here only what it also pays of the
        // sale's advance and invoice payments, which no order holds.
        double payments = 0;
        for (; !lines->Eof(); lines->MoveNext())
            if (const Value tt = lines->value(0); !tt.isNull() && (tt.toInteger() == 14 || tt.toInteger() == 15))
                payments += lines->value(1).toDouble();
        // A first pass is needed because the credit line may come before the payments it depends
        // on. Rounding lets the test against 0 below hold for payments that cancel each other.
        payments = roundToCents(payments);
        lines->MoveFirst();
        for (; !lines->Eof(); lines->MoveNext()) {
            const Value tt = lines->value(0);
            if (tt.isNull())
                continue;
            const qint64 type = tt.toInteger();
            const double amount = lines->value(1).toDouble();
            // With CreditToOrder off, the credit line is posted with its own amount. With it on,
            // an advance of 300 is credited to the customer by its type 14 line and debited by the
            // credit line as -300, so the two even out; without such payments the credit line is
            // not written.
            if (type == 13 && !creditToOrder)
                v.line(sale.SalesDate, 11, QStringLiteral("Kredittsalg"), customerAccount(sale), 0, amount, bong);
            else if (type == 13 && payments != 0)
                v.line(sale.SalesDate, 11, QStringLiteral("Kredittsalg"), customerAccount(sale), 0, -payments, bong);
            else if (type == 14)
                v.line(sale.SalesDate, 3, QStringLiteral("Forskuddsbetaling"), customerAccount(sale), 0, amount, bong);
            else if (type == 15)
                v.line(sale.SalesDate, 3, QStringLiteral("Betaling"), customerAccount(sale), 0, amount, QString(),
                       lines->value(2));
        }
    }
}

} // namespace br
