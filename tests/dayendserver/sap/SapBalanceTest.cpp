// What the SAP road posts of a day balances: every journal entry to the øre,
// and the customer of each invoice or credit note square once its payments,
// its rounding among them, are posted.

#include "SapPostingFixture.h"

#include "sap/SapInvoicePayments.h"
#include "sap/SapSaleDocument.h"

#include "BalancedDay.h"
#include "DataSetRows.h"

#include "recordset/PersistedRecordset.h"
#include "sales/SalesTables.h"

namespace br {
namespace {

void append(PersistedRecordset &rs, const test::DayColumns &columns)
{
    rs.AddNew();
    for (const auto &[name, value] : columns)
        rs.setValue(name, value);
    rs.Update();
}

class SapBalanceTest : public test::SapPostingFixture
{
protected:
    SapBalanceTest()
    {
        server().DataSetPrefix = QStringLiteral("Kasse1");
        setOption("Long1", "7790");
        setOption("DefaultCustomerID", "10000");
        setOption("SalesAccount", 3000);
    }

    // The day as the run has it: the data set (the sales recordset and the
    // lines file) alone; the server's till database holds none of it.
    void postDay()
    {
        const test::BalancedDay day = test::balancedDay();
        server().rsDayEndSales = std::make_unique<PersistedRecordset>(test::dataSetFields(salesTable(true)));
        PersistedRecordset lines(test::dataSetFields(salesLinesTable(true)));
        for (const test::DayColumns &sale : day.sales) {
            append(*server().rsDayEndSales, sale);
        }
        for (const test::DayColumns &line : day.lines) {
            append(lines, line);
        }
        lines.Save(folder.filePath(QStringLiteral("Kasse1DayEndSalesLines.XML")), PersistFormat::XML);

        co().StartTransaction();
        PersistedRecordset &sales = *server().rsDayEndSales;
        for (sales.MoveFirst(); !sales.Eof(); sales.MoveNext()) {
            const qint64 id = sales.value(QStringLiteral("ID")).toInteger();
            double total = 0;
            int products = 0;
            int payments = 0;
            for (const test::DayColumns &line : day.lines) {
                const auto value = [&line](const char *name) {
                    for (const auto &[column, v] : line)
                        if (column == QLatin1String(name))
                            return v;
                    return Value::null();
                };
                if (value("SalesID").toInteger() != id)
                    continue;
                const qint64 type = value("TransType").toInteger();
                if (type == 1 || type == 2) {
                    total += value("Amount").toDouble();
                    ++products;
                }
                payments += type == 15 || type == 14;
            }
            PostSaleToSAP(int(id), int(sales.value(QStringLiteral("SalesType")).toInteger()), total);
            if (payments > 0 && products == 0)
                PostSalePayments(int(id));
        }
        co().EndTransaction(server().DayEndFailed ? erp::BoWfTransOpt::wf_RollBack : erp::BoWfTransOpt::wf_Commit);
    }

    double companyNumber(const QString &sql) const { return company.scalar(sql).toDouble(); }
};

TEST_F(SapBalanceTest, EveryEntryBalancesAndEachInvoicedCustomerIsSquare)
{
    postDay();
    script.verify();
    ASSERT_FALSE(server().DayEndFailed);

    // Every journal entry: debit equals credit, in øre.
    EXPECT_EQ(company.scalar("SELECT COUNT(*) FROM (SELECT TransId FROM JDT1 GROUP BY TransId "
                             "HAVING ROUND(SUM(Debit) * 100) <> ROUND(SUM(Credit) * 100))")
                  .toInteger(),
              0);
    // The invoice paid with a rounded amount: the rounding account takes the 0,40.
    EXPECT_EQ(company.scalar("SELECT COUNT(*) FROM JDT1 JOIN OJDT ON OJDT.TransId = JDT1.TransId "
                             "WHERE OJDT.Memo LIKE '%salg 205 %' AND Account = '7790' AND ROUND(Credit * 100) = 40")
                  .toInteger(),
              1);

    // The money accounts take what the till took: the cash of every sale,
    // the deposit on a credit sale (204) among it, and the advance payment
    // by the first named card (207).
    const auto net = [this](const char *account) {
        return companyNumber(QStringLiteral("SELECT SUM(Debit - Credit) FROM JDT1 WHERE Account = '%1'")
                                 .arg(QLatin1String(account)));
    };
    EXPECT_NEAR(net("1900"), 577, 0.001);
    EXPECT_NEAR(net("1940"), 200, 0.001);
    EXPECT_NEAR(net("1920"), 200, 0.001);

    // Each sale's document against its entries on the customer's receivable account.
    struct Case
    {
        int sale;
        const char *table; // OINV invoice, ORIN credit note
        double document;
    };
    for (const Case c : {Case{201, "INV1", 156.85}, Case{202, "INV1", 249}, Case{206, "INV1", 45.40},
                         Case{208, "RIN1", 125}}) {
        SCOPED_TRACE(c.sale);
        const QString header = QString::fromLatin1(c.table).startsWith("INV") ? "OINV" : "ORIN";
        const double document = companyNumber(QStringLiteral("SELECT SUM(GTotal) FROM %1 JOIN %2 ON "
                                                             "%2.DocEntry = %1.DocEntry WHERE Ref1 = '%3'")
                                                  .arg(QLatin1String(c.table), header)
                                                  .arg(c.sale));
        EXPECT_NEAR(document, c.document, 0.001);
        const double entries = companyNumber(
            QStringLiteral("SELECT SUM(Debit - Credit) FROM JDT1 JOIN OJDT ON OJDT.TransId = JDT1.TransId "
                           "WHERE Account = '1500' AND OJDT.Memo LIKE '%salg %1 fra%'")
                .arg(c.sale));
        EXPECT_NEAR((header == "OINV" ? document : -document) + entries, 0, 0.001);
    }
}

} // namespace
} // namespace br
