/*
 * Builds the state that day-end code runs against, lets a test alter it, and clears it away
 * afterwards. The constructor resets the state behind server(), points it at the site's folder,
 * opens both databases there and creates their tables for a new site. A test then adds rows,
 * options and data-set files through the helpers, which reach the databases through server() too,
 * and reads results back with the queries and folder listings. That state is shared, so one site
 * must be gone before the next is built.
 */
#pragma once

#include "DataSetRows.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"

#include "dayendserver/DataSetLedger.h"
#include "dayendserver/ServerState.h"
#include "db/Database.h"
#include "recordset/PersistedRecordset.h"
#include "sales/SalesTables.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace br::test {

// A row of a data-set file or a table by column name; columns left out are Null.
using Row = DataSetRow;

// A Visma site of the day-end server for one test: the program folder with
// its data sets, the till's database with the master data, Options and Tax,
// the server's own database, the targets in a folder of their own, and the
// server's state set as start-up leaves it. The clock stands at 5 February
// 2024, 14:05:09; the operator is scripted.
class VismaSite
{
public:
    // The empty folder name makes the other constructor use the temporary folder, which is always
    // a new site.
    VismaSite() : VismaSite(QString(), true) {}
    // A site in a folder of the caller's: made there when `make`, else the
    // one made there before, opened again (a restart).
    VismaSite(const QString &folder, bool make) : m_path(folder.isEmpty() ? m_dir.path() : folder)
    {
        // Starts from a reset state, so nothing set by an earlier test carries over. It would also
        // wipe the state of a site still alive.
        resetServerState();
        // On a reopened site the folder is already there; mkdir then returns false, which is
        // ignored.
        QDir(path()).mkdir(QStringLiteral("out"));
        ServerState &s = server();
        s.programFolder = path();
        s.AppTitle = QStringLiteral("Dagsoppgjør for BrastelPOS (K1)");
        s.VoucherFileName = file(QStringLiteral("out/Bilag.txt"));
        s.EDIFileName = file(QStringLiteral("out/Ordre.txt"));
        s.Overwrite = QStringLiteral("0");
        s.db = std::make_shared<Database>();
        const auto mode = make ? Database::OpenMode::Create : Database::OpenMode::Existing;
        s.db->open(file(QStringLiteral("BrastelPOS.mdb")), mode);
        s.cnServer = std::make_shared<Database>();
        s.cnServer->open(file(QStringLiteral("BRDayEndServer.mdb")), mode);
        // A reopened site keeps the tables and rows it has, so NextVoucherNo goes on from where
        // the earlier run left it and not from 500.
        if (!make)
            return;
        s.cnServer->CreateTable(salesTable(false));
        s.cnServer->CreateTable(salesLinesTable(false));
        createLedgerTable(*s.cnServer);
        makeTillTables(*s.db);
    }
    // The body runs before the members are destroyed, so the state is reset while the temporary
    // folder still exists.
    ~VismaSite() { resetServerState(); }
    VismaSite(const VismaSite &) = delete;
    VismaSite &operator=(const VismaSite &) = delete;

    QString path() const { return m_path; }
    QString file(const QString &name) const { return QDir(m_path).filePath(name); }
    Database &till() { return *server().db; }
    Database &serverDb() { return *server().cnServer; }
    // Both targets are read from the server's state at each call, so a path changed by the test or
    // the server shows here.
    QString orderTarget() const { return server().EDIFileName; }
    QString voucherTarget() const { return server().VoucherFileName; }

    // The row must name at least one column. Names and marks grow in step: columns A and B give
    // "INSERT INTO T (A,B) VALUES (?,?)", with the values bound in that same order.
    static void insert(Database &db, const QString &table, const Row &row)
    {
        QStringList names, marks;
        std::vector<Value> values;
        for (const auto &[name, value] : row) {
            names << name;
            marks << QStringLiteral("?");
            values.push_back(value);
        }
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')),
                   values, dbFailOnError);
    }
    // Takes the first column of the first row; a query without rows gives Null.
    Value scalar(Database &db, const QString &sql)
    {
        auto rs = db.OpenRecordset(sql, std::vector<Value>{}, dbOpenSnapshot);
        return rs->Eof() ? Value::null() : rs->value(0);
    }
    void setOption(const QString &name, const Value &v)
    {
        // There is no WHERE, as Options holds a single row. The name goes into the SQL text as it
        // stands and must be an existing column; the value is bound.
        till().Execute(QStringLiteral("UPDATE Options SET %1 = ?").arg(name), {v}, dbFailOnError);
    }
    qint64 nextVoucherNo() { return scalar(till(), QStringLiteral("SELECT NextVoucherNo FROM Options")).toInteger(); }

    // The data set's two files as the till's XML day-end saves them, with the
    // columns of the till's tables.
    void writeDataSet(const QString &prefix, const std::vector<Row> &sales, const std::vector<Row> &lines,
                      const QStringList &dropSalesColumns = {})
    {
        // The prefix is put straight before the file name: "A" gives ADayEndSales.XML. Columns can
        // be dropped from the sales file only, not from the lines.
        saveDataSet(salesTable(false), sales, file(prefix + QStringLiteral("DayEndSales.XML")), dropSalesColumns);
        saveDataSet(salesLinesTable(false), lines, file(prefix + QStringLiteral("DayEndSalesLines.XML")));
    }

    // Hidden files are listed too, but not the "out" folder; targetFolder() lists that one,
    // without hidden files.
    QStringList fileNames() const { return QDir(path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QStringList targetFolder() const
    {
        return QDir(file(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name);
    }

    TestClock clock{QDateTime(QDate(2024, 2, 5), QTime(14, 5, 9))};
    ScriptedPrompt prompt;
    // Declared after prompt, which it refers to, so it is built later and destroyed first.
    ScopedPrompt scoped{prompt};

private:
    // Customers, Products and PriceMatrix are left empty; a test inserts the rows it needs.
    static void makeTillTables(Database &db)
    {
        const auto text = [](const char *n) { return ColumnSpec{QLatin1String(n), FieldType::Text, 50}; };
        const auto lng = [](const char *n) { return ColumnSpec{QLatin1String(n), FieldType::Long}; };
        const auto dbl = [](const char *n) { return ColumnSpec{QLatin1String(n), FieldType::Double}; };
        db.CreateTable({QStringLiteral("Customers"),
                        {lng("ID"), text("Name"), text("Address1"), text("Address2"), text("Address3"),
                         text("Address4"), text("PostalCode"), text("PostalAddress"), text("BSNo"), text("Phone"),
                         text("Fax"), lng("CustPrGr"), lng("CustPrG2"), text("EMail"), dbl("Discount"), lng("Status")},
                        {}});
        db.CreateTable({QStringLiteral("Products"),
                        {text("ID"), text("BarCode"), text("Description"), lng("ProdPrGr"), lng("ProdPrG2"),
                         lng("Status")},
                        {}});
        db.CreateTable({QStringLiteral("PriceMatrix"),
                        {text("ProdNo"), dbl("SalePr"), dbl("CstPr"), lng("Status")}, {}});
        std::vector<ColumnSpec> options{lng("NextVoucherNo"), lng("CreditToOrder"), text("SalesAccount"),
                                        text("DefaultVATCode"), text("Long1"), text("IOUAccount"), text("IOUName"),
                                        text("CashAccount"), text("BankAccount"), lng("DeptNo"), text("StockNo"),
                                        lng("GrossPrices")};
        // Adds Card1Account, Card1Name and so on up to Card7Name: 14 columns after the 12 above.
        for (int n = 1; n <= 7; ++n) {
            options.push_back({QStringLiteral("Card%1Account").arg(n), FieldType::Text, 20});
            options.push_back({QStringLiteral("Card%1Name").arg(n), FieldType::Text, 20});
        }
        db.CreateTable({QStringLiteral("Options"), options, {}});
        db.CreateTable({QStringLiteral("Tax"), {lng("TaxCode"), dbl("Rate")}, {}});

        // The one Options row. StockNo and the columns of cards 2 to 7 are left out, so they are
        // Null.
        insert(db, QStringLiteral("Options"),
               {{"NextVoucherNo", 500}, {"CreditToOrder", 0}, {"SalesAccount", "3000"}, {"DefaultVATCode", "3"},
                {"Long1", "7990"}, {"IOUAccount", "2910"}, {"IOUName", "Tilgodelapp"}, {"CashAccount", "1900"},
                {"BankAccount", "1920"}, {"Card1Account", "1930"}, {"Card1Name", "Visa"}, {"DeptNo", 2},
                {"GrossPrices", 0}});
        // DefaultVATCode above is the text "3", which corresponds to this code with rate 25.
        insert(db, QStringLiteral("Tax"), {{"TaxCode", 3}, {"Rate", 25.0}});
        insert(db, QStringLiteral("Tax"), {{"TaxCode", 5}, {"Rate", 15.0}});
    }

    // Must stay declared before m_path, whose initializer reads its path. It is created even when
    // the caller gives a folder, and only this one is removed with the site; a restart therefore
    // needs a caller's folder.
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace br::test
