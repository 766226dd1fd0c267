/*
 * Gives the database tests short builders for column and index specs, and a fixture with a new,
 * open database in a temporary folder. A class that overrides SetUp must call DbFixture::SetUp
 * first, and createItems must run before addItem, which inserts into that table.
 */
#pragma once

#include "db/Database.h"
#include "TestHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace br::dbtest {

using test::T;
using test::errorOf;

inline ColumnSpec col(const char *name, FieldType type, int size = 0, bool counter = false)
{
    ColumnSpec c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    c.size = size;
    c.autoIncrement = counter;
    return c;
}

inline IndexSpec idx(const char *name, QStringList fields)
{
    IndexSpec i;
    i.name = QString::fromUtf8(name);
    i.fields = std::move(fields);
    return i;
}

// The engine error number a call raises; 0 when it raises none.
// A new database in a temporary folder with a small sales-like table.
class DbFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("BrastelPOS.mdb"));
        db.open(path, Database::OpenMode::Create);
    }

    void createItems()
    {
        TableSpec t;
        t.name = QStringLiteral("Items");
        t.columns = {col("RevID", FieldType::Long, 0, true), col("ID", FieldType::Text, 20),
                     col("Name", FieldType::Text, 50),       col("Qty", FieldType::Double),
                     col("Count", FieldType::Long),          col("Flag", FieldType::Boolean),
                     col("Stamp", FieldType::Date),           col("Note", FieldType::Memo)};
        t.indexes = {idx("PrimaryKey", {QStringLiteral("ID")}), idx("NameIndex", {QStringLiteral("Name")})};
        db.CreateTable(t);
    }

    // The values are bound, so names with quotes need no escaping. Columns not listed are left out
    // of the insert, and a quantity not given is stored as 0, not as NULL.
    void addItem(const QString &id, const QString &name, double qty = 0)
    {
        db.Execute(QStringLiteral("INSERT INTO Items (ID, Name, Qty) VALUES (?, ?, ?)"), {Value(id), Value(name), Value(qty)},
                   dbFailOnError);
    }

    // Declared before db and so destroyed after it: the connection is gone when the folder is
    // removed.
    QTemporaryDir dir;
    QString path;
    Database db;
};

} // namespace br::dbtest
