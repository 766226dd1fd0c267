#pragma once

#include "core/Connections.h"
#include "db/Database.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace br::test {

// Every row of a query on the database file at `path`, opened read-only for
// the query alone.
inline std::vector<std::vector<Value>> rowsIn(const QString &path, const QString &sql)
{
    Database db;
    db.open(path, Database::OpenMode::ReadOnly);
    std::vector<std::vector<Value>> out;
    for (auto rs = db.OpenRecordset(sql, dbOpenSnapshot); !rs->Eof(); rs->MoveNext()) {
        std::vector<Value> row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row.push_back(rs->value(i));
        out.push_back(std::move(row));
    }
    return out;
}

using Fields = std::vector<std::pair<QString, Value>>;

// A new, empty till database in a temporary folder as the data folder,
// opened as the till opens it (OpenConnections, OpenTables): gs().db (also
// ws and cn) and the eight table cursors with their indexes. The global
// state is fresh before and after.
class TillDatabase
{
public:
    explicit TillDatabase(bool useSAP = false)
    {
        resetGlobalState();
        EXPECT_TRUE(m_dir.isValid());
        GlobalState &g = gs();
        g.Datapath = m_dir.path();
        path = DatabasePath();
        CreateNewDatabase(path, useSAP);
        OpenConnections();
        OpenTables();
        g.UseSAP = useSAP;
        g.AppTitle = QStringLiteral("Kasse 1");
        g.CurrencyCode = QStringLiteral("NOK");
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

    // Each row of a query as its values joined by "|", Null as "<null>".
    QStringList rows(const QString &sql)
    {
        QStringList out;
        auto rs = db().OpenRecordset(sql, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? QStringLiteral("<null>") : rs->value(i).toText());
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }

    // The first value of the first row of a query, Empty when it gives none.
    Value scalar(const QString &sql, const std::vector<Value> &params = {})
    {
        auto rs = db().OpenRecordset(sql, params, dbOpenSnapshot);
        return rs->Eof() ? Value() : rs->value(0);
    }

    QString path;

private:
    QTemporaryDir m_dir;
};

} // namespace br::test
