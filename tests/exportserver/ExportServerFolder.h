#pragma once

// A program folder of the export server for tests: its settings file, its
// query files and the data files it writes, with the server's window run
// on it under a scripted prompt.

#include "accounting/AccountingConnection.h"
#include "base/EndProgram.h"
#include "base/Windows1252.h"
#include "exportserver/FrmServer.h"
#include "recordset/PersistedRecordset.h"
#include "AccountingServer.h"
#include "TestHelpers.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace br::test {

// The product query of the window in standard joins, as the test server
// speaks them: the same columns, one row per product, in product order.
inline const QString standardProductQuery = QStringLiteral(
    "SELECT Max(Prod.ProdNo) as ID, Max(Prod.EANItmNo) as BarCode, Max(Prod.Descr) as Description, "
    "Max(PrDcMat.SalePr) as Price, \r\nMax(Prod.ProdPrGr) as ProdPrGr, \r\nMax(Prod.ProdPrG2) as ProdPrG2, \r\n"
    "Max(PrDcMat.CstPr) as CostPrice, Max(1) as DefaultQty, \r\n"
    "case Max(Prod.ProdGr) \r\n\twhen 0 then 3 else Max(TaxAcInf.VatNo) \r\nend as VATCode, \r\n"
    "Max(0) as DefaultDiscount, \r\ncase Max((Prod.ProcMt & 32768)) \r\n\twhen 32768 then 1 else 0 \r\nend as UseSN,\r\n"
    "case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.ObSaleAc) end as SalesAccount, \r\n"
    "case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.DbPrCst) end as DebitCostAccount,\r\n"
    "case Max(Prod.ProdGr) when 0 then 0 else Max(TaxAcInf.CrPrCst) end as CreditCostAccount,  \r\n"
    "isnull(Max(StcBal.Bal),0) as StockBalance \r\n\r\n"
    "FROM Prod JOIN PrDcMat ON Prod.ProdNo = PrDcMat.ProdNo \r\n"
    "JOIN TaxAcInf ON TaxAcInf.ProdGr = case Prod.ProdGr when 0 then 1 else Prod.ProdGr end \r\n"
    "JOIN TxCd ON TxCd.TxCdNo = TaxAcInf.VatNo \r\nLEFT JOIN Vat ON Vat.VatNo = TxCd.VatNo \r\n"
    "LEFT JOIN StcBal ON StcBal.ProdNo = Prod.ProdNo \r\n"
    "AND StcBal.StcNo = case Prod.NrmStc when 0 then 1 else Prod.NrmStc end \r\n"
    "GROUP BY Prod.ProdNo ORDER BY Prod.ProdNo\r\n");

// The data files' base names, in the order of the exports.
inline const QStringList exportNames = {QStringLiteral("Product"), QStringLiteral("PriceMatrix"),
                                        QStringLiteral("Customers"), QStringLiteral("SelBuy")};
inline const QStringList settingKeys = {QStringLiteral("XMLFileNameForProducts"),
                                        QStringLiteral("XMLFileNameForPriceMatrix"),
                                        QStringLiteral("XMLFileNameForCustomers"),
                                        QStringLiteral("XMLFileNameForSelBuy")};

// The rows of a saved recordset, one text a row, its values between "|".
inline QStringList recordsetRows(PersistedRecordset rs)
{
    QStringList rows;
    for (; !rs.Eof(); rs.MoveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const Value v = rs.value(i);
            row << (v.isNull() ? QStringLiteral("<null>") : v.toText());
        }
        rows << row.join(u'|');
    }
    return rows;
}

inline QStringList fieldNames(const PersistedRecordset &rs)
{
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    return names;
}

// The rows of the query straight from the test server, as the file should hold them.
inline QStringList queryRows(const QString &sql)
{
    AccountingConnection c;
    c.Open(AccountingServer::instance().connectString());
    auto rs = c.OpenRecordset(sql);
    QStringList rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList row;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const Value v = rs->value(i);
            row << (v.isNull() ? QStringLiteral("<null>") : v.toText());
        }
        rows << row.join(u'|');
    }
    return rows;
}

class ExportServerFolder
{
public:
    ExportServerFolder() : m_before(setEndProgramHandler(throwProgramEnded)), m_cwd(QDir::currentPath()) {}
    // The window makes the program folder the current one.
    ~ExportServerFolder()
    {
        QDir::setCurrent(m_cwd);
        setEndProgramHandler(m_before);
    }
    ExportServerFolder(const ExportServerFolder &) = delete;
    ExportServerFolder &operator=(const ExportServerFolder &) = delete;

    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString dat(int i) const { return path(exportNames[i] + QStringLiteral(".DAT")); }

    // BRPServer.ini with section General, Windows-1252 and CR LF.
    void writeSettings(const std::vector<std::pair<QString, QString>> &values)
    {
        QString text = QStringLiteral("[General]\r\n");
        for (const auto &[key, value] : values)
            text += key + u'=' + value + QStringLiteral("\r\n");
        ASSERT_TRUE(writeBytes(path(QStringLiteral("BRPServer.ini")), toWindows1252(text)));
    }
    // The test server's connection, the four files by their base names, and the mode.
    void writeStandardSettings(const QString &mode, const QString &connectString = QString())
    {
        std::vector<std::pair<QString, QString>> values = {
            {QStringLiteral("ConnectString"),
             connectString.isEmpty() ? AccountingServer::instance().connectString() : connectString},
            {QStringLiteral("Mode"), mode}};
        for (int i = 0; i < 4; ++i)
            values.emplace_back(settingKeys[i], exportNames[i]);
        writeSettings(values);
    }
    void writeQuery(const QString &name, const QString &text)
    {
        ASSERT_TRUE(writeBytes(path(name), toWindows1252(text)));
    }

    // Loads the window: outside the manual mode it exports and ends, and the
    // status is returned; in the manual mode `operate` plays the operator on
    // the loaded window (it may click the button) and the status of the
    // end it reaches, if any, is returned.
    std::optional<int> run(const std::function<void(FrmServer &)> &operate = {})
    {
        FrmServer form(folder());
        try {
            form.Load();
            if (operate)
                operate(form);
        } catch (const ProgramEnded &end) {
            return end.exitCode;
        }
        return std::nullopt;
    }

private:
    QTemporaryDir m_dir;
    EndProgramHandler m_before;
    QString m_cwd;
};

} // namespace br::test
