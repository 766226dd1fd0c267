#pragma once

#include "db/Database.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "sales/SalesTables.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br::test {

// What a test till database lacks.
struct TillTables
{
    bool productsKey = true; // Products has its index "PrimaryKey"
    bool options = true;     // the table Options exists
};

// A program folder of the day-end server for one test: its two settings
// files, a data folder with a till database, and the data sets the test
// puts there. The server's state is fresh before and after.
class ServerFolder
{
public:
    ServerFolder()
    {
        closeServerWindow();
        resetServerState();
        QDir(path()).mkdir(QStringLiteral("data"));
    }
    ~ServerFolder()
    {
        closeServerWindow();
        resetServerState();
    }
    ServerFolder(const ServerFolder &) = delete;
    ServerFolder &operator=(const ServerFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString dataPath() const { return m_dir.filePath(QStringLiteral("data")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Writes a file of the folder as the Windows programs write settings.
    void write(const QString &name, const QByteArray &content) const
    {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        out.write(content);
    }
    void writeSettings(const QString &name, const QStringList &lines) const
    {
        write(name, ("[General]\r\n" + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    // The till's settings naming the data folder, and the server's own.
    void writeStandardSettings(const QStringList &tillExtra = {}, const QStringList &serverExtra = {}) const
    {
        writeSettings(QStringLiteral("BrastelPOS.ini"), QStringList{QStringLiteral("Datapath=") + dataPath()} + tillExtra);
        writeSettings(QStringLiteral("BRDayEndServer.ini"), serverExtra);
    }

    // A till database holding the tables the server opens.
    void makeTillDatabase(TillTables tables = {}) const
    {
        Database db;
        db.open(QDir(dataPath()).filePath(QStringLiteral("BrastelPOS.mdb")), Database::OpenMode::Create);
        const auto key = [](const char *field) {
            return std::vector<IndexSpec>{{QStringLiteral("PrimaryKey"), {QLatin1String(field)}, true, true}};
        };
        db.CreateTable({QStringLiteral("Products"),
                        {{QStringLiteral("ID"), FieldType::Text, 20}, {QStringLiteral("Status"), FieldType::Long}},
                        tables.productsKey ? key("ID") : std::vector<IndexSpec>{}});
        db.CreateTable({QStringLiteral("Customers"),
                        {{QStringLiteral("ID"), FieldType::Long}, {QStringLiteral("Status"), FieldType::Long}},
                        key("ID")});
        db.CreateTable({QStringLiteral("PriceMatrix"), {{QStringLiteral("ProdNo"), FieldType::Text, 20}}, {}});
        db.CreateTable({QStringLiteral("SelBuy"), {{QStringLiteral("ID"), FieldType::Long}}, key("ID")});
        db.CreateTable(salesTable(false));
        db.CreateTable(salesLinesTable(false));
        if (tables.options)
            db.CreateTable({QStringLiteral("Options"), {{QStringLiteral("NextVoucherNo"), FieldType::Long}}, {}});
        db.CreateTable({QStringLiteral("Tax"),
                        {{QStringLiteral("TaxCode"), FieldType::Long}, {QStringLiteral("Rate"), FieldType::Double}},
                        key("TaxCode")});
    }

    // A data set of the till: its sales and lines files under these names,
    // each holding the text given (its content matters only for its hash).
    void addDataSet(const QString &salesName, const QString &linesName, const QByteArray &content = "sales") const
    {
        write(salesName, "<xml sales>" + content);
        write(linesName, "<xml lines>" + content);
    }

    QStringList fileNames() const { return QDir(path()).entryList(QDir::Files, QDir::Name); }

private:
    QTemporaryDir m_dir;
};

} // namespace br::test
