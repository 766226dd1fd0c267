#pragma once

#include "Database.h"
#include "GlobalState.h"
#include "NewDatabase.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace br::test {

using Fields = std::vector<std::pair<QString, Value>>;

// A new, empty till database in a temporary folder, opened as the till opens
// it: gs().db (also ws and cn) and the eight table cursors with the indexes
// the start-up gives them. The global state is fresh before and after.
class TillDatabase
{
public:
    explicit TillDatabase(bool useSAP = false)
    {
        resetGlobalState();
        EXPECT_TRUE(m_dir.isValid());
        path = m_dir.filePath(QStringLiteral("BrastelPOS.mdb"));
        CreateNewDatabase(path, useSAP);
        GlobalState &g = gs();
        g.db = std::make_shared<Database>();
        g.db->open(path);
        g.ws = g.db;
        g.cn = g.db;
        g.UseSAP = useSAP;
        g.AppTitle = QStringLiteral("Kasse 1");
        g.CurrencyCode = QStringLiteral("NOK");
        g.rsProducts = table("Products", "PrimaryKey");
        g.rsCustomers = table("Customers", "PrimaryKey");
        g.rsPriceMatrix = table("PriceMatrix");
        g.rsSelBuy = table("SelBuy", "PrimaryKey");
        g.rsSales = table("Sales");
        g.rsSalesLines = table("SalesLines");
        g.rsOptions = table("Options");
        g.rsTax = table("Tax");
    }

    ~TillDatabase() { resetGlobalState(); }

    TillDatabase(const TillDatabase &) = delete;
    TillDatabase &operator=(const TillDatabase &) = delete;

    Database &db() { return *gs().db; }

    void setOption(const QString &column, const Value &value)
    {
        Recordset &o = *gs().rsOptions;
        o.Edit();
        o.setValue(column, value);
        o.Update();
    }

    void insert(const QString &tableName, const Fields &fields)
    {
        QStringList names;
        QStringList marks;
        std::vector<Value> values;
        for (const auto &[name, value] : fields) {
            names << name;
            marks << QStringLiteral("?");
            values.push_back(value);
        }
        db().Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(tableName, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                     values, dbFailOnError);
    }

    // The first value of the first row of a query, Empty when it gives none.
    Value scalar(const QString &sql, const std::vector<Value> &params = {})
    {
        auto rs = db().OpenRecordset(sql, params, dbOpenSnapshot);
        return rs->Eof() ? Value() : rs->value(0);
    }

    QString path;

private:
    static std::unique_ptr<Recordset> table(const char *name, const char *index = nullptr)
    {
        auto rs = gs().db->OpenRecordset(QString::fromLatin1(name), dbOpenTable);
        if (index)
            rs->setIndex(QString::fromLatin1(index));
        return rs;
    }

    QTemporaryDir m_dir;
};

} // namespace br::test
