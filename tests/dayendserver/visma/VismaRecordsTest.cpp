#include "VismaData.h"

#include "db/DbError.h"
#include "visma/VismaRecords.h"

#include <cmath>
#include <iterator>

using namespace br;
using namespace br::test;

namespace {

std::vector<DataSetSale> load(VismaSite &site)
{
    return LoadDayEndXML(site.serverDb(), site.file(QStringLiteral("DayEndSales.XML")),
                         site.file(QStringLiteral("DayEndSalesLines.XML")));
}

QList<QByteArray> records(const QByteArray &bytes)
{
    QList<QByteArray> out = bytes.split('\n');
    for (QByteArray &l : out)
        l.chop(l.endsWith('\r') ? 1 : 0);
    out.removeAll(QByteArray());
    return out;
}

// Column n (from 1) of a record.
QByteArray column(const QByteArray &record, int n)
{
    return record.split(';').value(n - 1);
}

// The vouchers of the sales, each closed by a "TOTAL" line.
QByteArray vouchersOf(VismaSite &site, const std::vector<Row> &sales, std::vector<Row> lines)
{
    int id = 1000;
    for (const Row &sale : sales)
        lines.push_back({{"ID", ++id}, {"SalesID", sale.at("ID")}, {"LineNo", 99}, {"TransType", 0},
                         {"ProductID", "TOTAL"}});
    site.writeDataSet(QString(), sales, lines);
    const auto loaded = load(site);
    QByteArray bytes;
    writeVismaVouchers(bytes, site.serverDb(), loaded, OptionsRow::read(site.till()), QStringLiteral("20240205"));
    // Past the batch head's five lines.
    QList<QByteArray> rows = records(bytes);
    rows.erase(rows.begin(), rows.begin() + 3);
    return rows.join('\n');
}

} // namespace

// What the server's callers add to the order writer: the values of each
// column, read back from the records of the golden data set.
TEST(VismaOrders, HeadAndLineColumnsFromTheDataSet)
{
    VismaSite site;
    site.writeDataSet(QString(), goldenSales(), goldenLines());
    QByteArray orders;
    writeVismaOrders(orders, load(site), site.till(), OptionsRow::read(site.till()));
    const QList<QByteArray> r = records(orders);
    ASSERT_EQ(r.size(), 15);
    // Sale 101: type 1 gives kind 1, code 4; name stripped of its blanks;
    // OurRef of 25 cut to 20; StockNo Null gives 0; 68 columns.
    EXPECT_EQ(r[0].count(';'), 67);
    struct Cell { int record; int column; QByteArray text; };
    for (const Cell &c : {Cell{0, 1, "H"}, Cell{0, 4, "4"}, Cell{0, 6, "0"}, Cell{0, 7, "10001"},
                          Cell{0, 8, " Ola Nordmann"}, Cell{0, 23, "20240203"}, Cell{0, 35, "101 "},
                          Cell{0, 40, "1"}, Cell{0, 44, "12 "}, Cell{0, 57, " Referansen er for la"},
                          Cell{0, 58, " "}, Cell{0, 62, " 7"}, Cell{0, 63, " 0"},
                          // A text with ";" and a line break stays in its column as blanks.
                          Cell{1, 2, " "}, Cell{1, 3, "P1"}, Cell{1, 4, "Kaffe  sterk  brent"}, Cell{1, 5, " 2.00"},
                          Cell{1, 6, "100.00"}, Cell{1, 7, " 40.00 "}, Cell{1, 13, "0.00"},
                          // 1,5 with a point; the price loses the line's own VAT (10,00 × 12,00 / 13,50),
                          // though the server's Tax table lacks its code; CostPrice Null is 0.
                          Cell{2, 5, " 1.50"}, Cell{2, 6, "8.89"}, Cell{2, 7, " 0 "}, Cell{2, 13, "10.00"},
                          // Sale 102: type 2 gives kind 1, code 1; OurRef of 20 whole; a name with ";".
                          Cell{3, 4, "1"}, Cell{3, 40, "1"}, Cell{3, 8, " Kari  AS"},
                          Cell{3, 57, " ABCDEFGHIJKLMNOPQRST"}, Cell{3, 44, "0 "},
                          // Qty Null gives 0 without decimals; its own VAT of 26,00 on 200,00 (13 %).
                          Cell{5, 5, " 0"}, Cell{5, 6, "87.00"},
                          // Sale 103: type 4 gives kind 3, code 1, and its goods received become a line.
                          Cell{6, 4, "1"}, Cell{6, 40, "3"}, Cell{8, 3, "P4"},
                          // Sales 104, 105 and 107 have heads; 105's gift line is a product line.
                          Cell{9, 35, "104 "}, Cell{10, 35, "105 "}, Cell{11, 3, "P5"}, Cell{12, 35, "107 "}})
        EXPECT_EQ(column(r[c.record], c.column).toStdString(), c.text.toStdString())
            << "record " << c.record << " column " << c.column;
}

// An order line's price without VAT comes from the line's own amount and
// VAT, whatever the till database beside the server holds; only a line
// without an amount of its own takes its code's rate from that database,
// and a code the database lacks stops the run naming the line and the code.
TEST(VismaOrders, ALinesNetPriceComesFromItsOwnAmountAndVat)
{
    struct Case
    {
        const char *name;
        Row line;
        const char *price; // empty: refused
    };
    const std::vector<Case> cases{
        {"98,00 at 12 % on a code the server's Tax table lacks",
         {{"Price", 98.0}, {"Qty", 1.0}, {"Amount", 98.0}, {"VATAmount", 10.5}, {"VATCode", 12}}, "87.50"},
        {"the line's own VAT over the rate beside the server (code 3 there is 25 %)",
         {{"Price", 115.0}, {"Qty", 2.0}, {"Amount", 230.0}, {"VATAmount", 30.0}, {"VATCode", 3}}, "100.00"},
        {"a discount: the rate of the line's own amount",
         {{"Price", 125.0}, {"Qty", 2.0}, {"Discount", 20.0}, {"Amount", 200.0}, {"VATAmount", 40.0}, {"VATCode", 7}},
         "100.00"},
        {"a line given away takes its code's rate beside the server",
         {{"Price", 125.0}, {"Qty", 1.0}, {"Discount", 100.0}, {"Amount", 0.0}, {"VATAmount", 0.0}, {"VATCode", 3}},
         "100.00"},
        {"a line without its VAT amount takes its code's rate beside the server",
         {{"Price", 115.0}, {"Qty", 1.0}, {"Amount", 115.0}, {"VATCode", 5}}, "100.00"},
        {"a line given away without a tax code carries no VAT",
         {{"Price", 50.0}, {"Qty", 0.0}, {"Amount", 0.0}}, "50.00"},
        {"a line given away on a code the server's Tax table lacks is refused",
         {{"Price", 98.0}, {"Qty", 0.0}, {"Amount", 0.0}, {"VATAmount", 0.0}, {"VATCode", 12}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        Row product = c.line;
        product.insert({{"ProductID", "X1"}, {"Description", "Vare"}});
        site.writeDataSet(QString(), {{{"ID", 1}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240203}}},
                          {line(1, 1, 1, 1, product), line(2, 1, 2, 0, {{"ProductID", "TOTAL"}})});
        QByteArray orders;
        if (QByteArray(c.price).isEmpty()) {
            try {
                writeVismaOrders(orders, load(site), site.till(), OptionsRow::read(site.till()));
                ADD_FAILURE() << "priced a line on a tax code it does not know";
            } catch (const VismaInputError &e) {
                EXPECT_TRUE(e.text().contains(QStringLiteral("Bong nr. 1: produkt X1, avgiftskode 12"))) << e.text().toStdString();
            }
            continue;
        }
        writeVismaOrders(orders, load(site), site.till(), OptionsRow::read(site.till()));
        const QList<QByteArray> r = records(orders);
        ASSERT_EQ(r.size(), 2);
        EXPECT_EQ(column(r[1], 6).toStdString(), std::string(c.price));
    }
}

// The order carries the weight the till sold, to the gram, as the data set
// holds it; a whole quantity keeps its two decimals.
TEST(VismaOrders, AWeighedQuantityGoesToTheOrderToTheGram)
{
    const std::pair<double, const char *> weights[] = {
        {0.235, " 0.235"}, {0.125, " 0.125"}, {1.0, " 1.00"}, {0.005, " 0.005"}, {-0.235, " -0.235"},
    };
    VismaSite site;
    std::vector<Row> lines;
    int id = 0;
    for (const auto &[qty, written] : weights) {
        const double amount = std::round(qty * 29900) / 100;
        ++id;
        lines.push_back(line(id, 1, id, 1,
                             {{"ProductID", "KD"}, {"Description", "Karbonadedeig"}, {"Price", 299.0}, {"Qty", qty},
                              {"Amount", amount}, {"VATAmount", amount / 5}, {"VATCode", 3}}));
    }
    ++id;
    lines.push_back(line(id, 1, id, 0, {{"ProductID", "TOTAL"}}));
    site.writeDataSet(QString(), {{{"ID", 1}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240203}}}, lines);
    QByteArray orders;
    writeVismaOrders(orders, load(site), site.till(), OptionsRow::read(site.till()));
    const QList<QByteArray> r = records(orders);
    ASSERT_EQ(r.size(), qsizetype(std::size(weights)) + 1);
    for (size_t i = 0; i < std::size(weights); ++i) {
        EXPECT_EQ(column(r[qsizetype(i) + 1], 5).toStdString(), std::string(weights[i].second));
        EXPECT_EQ(column(r[qsizetype(i) + 1], 6).toStdString(), "239.20") << "the price stays to the øre";
    }
}

// The grouped vouchers: sums rounded to øre before the zero test, defaults
// for account and tax code 0, groups per date, rounding from completed
// sales only, ledger lines in LineNo order.
TEST(VismaVouchers, GroupsAndLedgerLines)
{
    struct Case
    {
        const char *name;
        std::vector<Row> sales;
        std::vector<Row> lines;
        QByteArray expected;
    };
    const Row sale1{{"ID", 1}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240203}, {"CustomerID", 5}};
    const Row sale2{{"ID", 2}, {"SalesType", 2}, {"SalesStatus", 0}, {"SalesDate", 20240204}, {"CustomerID", 6}};
    const auto product = [](int id, int sale, double amount, const Value &account, const Value &tax) {
        return line(id, sale, id, 1, {{"Amount", amount}, {"SalesAccount", account}, {"VATCode", tax}});
    };
    const std::vector<Case> cases{
        {"a group summing to 0 and one to 1E-14 write no line",
         {sale1},
         {product(1, 1, 0.1, 3000, 3), product(2, 1, 0.2, 3000, 3), product(3, 1, -0.3, 3000, 3),
          product(4, 1, 5.0, 3100, 3), product(5, 1, -5.0, 3100, 3)},
         ""},
        {"account and tax code 0 take the defaults; a negative sum goes to the debit side",
         {sale1},
         {product(1, 1, -12.5, 0, 0)},
         "\"500\" \"20240203\" \"11\" \"Salg\" \"0\" \"3000\" \"3\" \"0\" \"0\" \"0\" \"12,5\" \"\" \"\" \"\" \"0\" \"0\" "
         "\"2\" \"0\" \"0\" \"0\" \"0\" \"0\""},
        {"two dates give two groups; the rounding of each, the credit sale's with its products",
         {sale1, sale2},
         {product(1, 1, 10.0, 3000, 3), line(2, 1, 2, 0, {{"ProductID", "Avrunding"}, {"Amount", 0.4}}),
          product(3, 2, 20.0, 3000, 3), line(4, 2, 2, 0, {{"ProductID", "Avrunding"}, {"Amount", -0.3}})},
         "\"500\" \"20240203\" \"11\" \"Salg\" \"0\" \"0\" \"0\" \"0\" \"3000\" \"3\" \"10\" \"\" \"\" \"\" \"0\" \"0\" "
         "\"2\" \"0\" \"0\" \"0\" \"0\" \"0\"\n"
         "\"500\" \"20240204\" \"11\" \"Salg\" \"0\" \"0\" \"0\" \"0\" \"3000\" \"3\" \"20\" \"\" \"\" \"\" \"0\" \"0\" "
         "\"2\" \"0\" \"0\" \"0\" \"0\" \"0\"\n"
         "\"500\" \"20240203\" \"39\" \"Avrunding\" \"0\" \"0\" \"0\" \"0\" \"7990\" \"0\" \"0,4\" \"\" \"\" \"\" \"0\" "
         "\"0\" \"2\" \"0\" \"0\" \"0\" \"0\" \"0\"\n"
         "\"500\" \"20240204\" \"39\" \"Avrunding\" \"0\" \"7990\" \"0\" \"0\" \"0\" \"0\" \"0,3\" \"\" \"\" \"\" \"0\" "
         "\"0\" \"2\" \"0\" \"0\" \"0\" \"0\" \"0\""},
        {"two invoice payments in LineNo order, each with its reference",
         {sale1},
         {line(1, 1, 3, 15, {{"Amount", 20.0}, {"String1", "F-3"}}),
          line(2, 1, 1, 15, {{"Amount", 10.0}, {"String1", "F-1"}})},
         "\"500\" \"20240203\" \"3\" \"Betaling\" \"0\" \"0\" \"0\" \"0\" \"5\" \"0\" \"10\" \"\" \"\" \"F-1\" \"0\" \"0\" "
         "\"2\" \"0\" \"0\" \"0\" \"0\" \"0\"\n"
         "\"500\" \"20240203\" \"3\" \"Betaling\" \"0\" \"0\" \"0\" \"0\" \"5\" \"0\" \"20\" \"\" \"\" \"F-3\" \"0\" \"0\" "
         "\"2\" \"0\" \"0\" \"0\" \"0\" \"0\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        EXPECT_EQ(vouchersOf(site, c.sales, c.lines).toStdString(), c.expected.toStdString());
    }
}

// A row of a data-set file that the server's table refuses stops the load
// with the failure's number and text, naming the file, the row and its sale
// (and line), so the owner can find it.
TEST(VismaLoad, ARefusedRowNamesTheFileTheRowAndTheSale)
{
    const QString tooLong(300, u'x');
    struct Case
    {
        const char *name;
        std::vector<Row> sales, lines;
        int number;
        QString place;
    };
    const Case cases[] = {
        {"a line's product number too long",
         {{{"ID", 101}, {"SalesType", 1}}},
         {{{"ID", 1}, {"SalesID", 101}, {"LineNo", 1}, {"ProductID", "P1"}},
          {{"ID", 2}, {"SalesID", 101}, {"LineNo", 2}, {"ProductID", tooLong}}},
         DbErr::FieldTooSmall, QStringLiteral("Gjelder rad 2 av 2 (bong nr. 101, linje 2) i filen 'DayEndSalesLines.XML'.")},
        {"a sale's reference too long",
         {{{"ID", 101}, {"SalesType", 1}}, {{"ID", 102}, {"SalesType", 1}, {"OurRef", tooLong}}},
         {},
         DbErr::FieldTooSmall, QStringLiteral("Gjelder rad 2 av 2 (bong nr. 102) i filen 'DayEndSales.XML'.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VismaSite site;
        // Written by a till whose texts have no size limit.
        const auto save = [&](const TableSpec &table, const std::vector<Row> &rows, const char *name) {
            std::vector<RecordsetField> fields = dataSetFields(table);
            for (RecordsetField &f : fields)
                f.size = 0;
            PersistedRecordset rs(fields);
            for (const Row &row : rows) {
                std::vector<Value> values;
                for (const RecordsetField &f : fields) {
                    const auto it = row.find(f.name);
                    values.push_back(it == row.end() ? Value::null() : it->second);
                }
                rs.appendRow(values);
            }
            rs.Save(site.file(QString::fromLatin1(name)), PersistFormat::XML);
        };
        save(salesTable(false), c.sales, "DayEndSales.XML");
        save(salesLinesTable(false), c.lines, "DayEndSalesLines.XML");
        try {
            load(site);
            ADD_FAILURE() << "loaded";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(e.description().contains(u'\n' + c.place + QStringLiteral(" Datasettet er ikke lest inn.")))
                << e.description().toStdString();
        }
    }
}
