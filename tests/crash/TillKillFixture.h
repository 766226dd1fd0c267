#pragma once

#include "TestClock.h"

#include "app/TillRoutines.h"
#include "core/Connections.h"
#include "db/Database.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "KillPoints.h"
#include "sale/MainWindowRoutines.h"
#include "tender/Tenders.h"
#include "core/NewDatabase.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace br::test {

// The till on a data folder of its own for each run of a kill sweep: a
// template database is made once, and every run starts from a copy of it.
class TillKillTest : public ::testing::Test
{
protected:
    // One day for the whole test: a swept run's files are compared with a
    // whole run's made earlier, and both carry the day.
    ShiftedClock m_clock;

    TillKillTest() { resetGlobalState(); }
    ~TillKillTest() override
    {
        resetGlobalState();
        resetFrmMain();
    }

    // Makes the template with `fill`, run on the open till database.
    void makeTemplate(const std::function<void(Database &)> &fill)
    {
        ASSERT_TRUE(m_template.isValid());
        openTill(m_template.path());
        gs().AppTitle = QStringLiteral("Kasse 1");
        fill(*gs().db);
        closeTill();
    }

    // A fresh copy of the template in a folder of its own: the database and
    // whatever a test left beside it (a journal).
    QString freshFolder()
    {
        m_runs.push_back(std::make_unique<QTemporaryDir>());
        const QString folder = m_runs.back()->path();
        for (const QString &file : QDir(m_template.path()).entryList(QDir::Files))
            QFile::copy(m_template.filePath(file), folder + QLatin1Char('/') + file);
        return folder;
    }

    QString templateFolder() const { return m_template.path(); }

    // Opens the till's database and cursors in `folder`, as a start does.
    static void openTill(const QString &folder, bool create = false)
    {
        resetGlobalState();
        GlobalState &g = gs();
        g.Datapath = folder;
        if (create || !QFile::exists(DatabasePath()))
            CreateNewDatabase(DatabasePath());
        OpenConnections();
        OpenTables();
        g.AppTitle = QStringLiteral("Kasse 1");
        g.CurrencyCode = QStringLiteral("NOK");
    }

    static void closeTill()
    {
        resetFrmMain();
        resetGlobalState();
    }

    // Tax code 3 at 25 % and product P95 "Vare" at 95,00 (cost 40) with 10 in
    // stock, which the till keeps stock of.
    static void addSmallRegister(Database &db)
    {
        db.Execute("INSERT INTO Tax (TaxCode, Rate) VALUES (3, 25)");
        db.Execute("INSERT INTO Products (ID, Description, Price, CostPrice, VATCode, StockBalance, StockStatus) "
                   "VALUES ('P95', 'Vare', 95, 40, 3, 10, 0)");
    }

    // The till's routines as its start binds them, the receipt left out (it
    // would ask for a printer): the cashier goes on at the same till.
    static void bindWholeTill()
    {
        bindTillRoutines();
        routines::PrintReceipt.bind([](qint32, qint32, qint32) {});
    }

    // The cashier scans `products` on the sale screen, one line each, and
    // pays each 100,00 in cash as often as `payments` says.
    static void sell(const QStringList &products, int payments)
    {
        for (const QString &product : products) {
            // A closed sale leaves the screen at the first key of the next.
            if (gs().SaleClosed)
                routines::SaleReset();
            // What Enter in the product field does.
            frmMain().tbProductID.setText(product);
            bool cancel = false;
            routines::tbProductID_Validate(cancel);
            // The product has no quantity of its own: the cashier gives one.
            frmMain().tbQty.setText(QStringLiteral("1"));
            routines::AddSalesLine(0);
        }
        for (int i = 0; i < payments; ++i)
            EditCash();
    }

    static Value scalar(const QString &sql, const std::vector<Value> &params = {})
    {
        auto rs = gs().db->OpenRecordset(sql, params, dbOpenSnapshot);
        return rs->Eof() ? Value() : rs->value(0);
    }

private:
    QTemporaryDir m_template;
    std::vector<std::unique_ptr<QTemporaryDir>> m_runs;
};

} // namespace br::test
