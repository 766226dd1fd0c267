#pragma once

#include "core/GlobalState.h"
#include "dayend/DayEndRun.h"
#include "export/GlobalVoucherWriter.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace br::test {

// Three days of a GLOBAL till, 1 to 3 February 2024, whose vouchers are the
// golden file export/global-vouchers.txt; beside them a loan, goods
// received, a quote, a settled sale and a sale of the next day, which give
// no voucher. The settings name the accounts; IOUName is Null.
class GlobalDayEndFixture : public ::testing::Test
{
protected:
    struct Line
    {
        int transType;
        double amount;
        Value account = Value::null();
        Value vatCode = 3;
    };

    GlobalDayEndFixture()
    {
        till.setOption("NextVoucherNo", 55);
        till.setOption("NextDayEndNo", 7);
        till.setOption("SalesAccount", 3000);
        till.setOption("Long1", 7790);
        till.setOption("CashAccount", 1900);
        till.setOption("BankAccount", "1920");
        till.setOption("Card1Name", T("Gavekort Ø"));
        till.setOption("Card1Account", 2400);
        till.setOption("IOUAccount", 2410);
        till.setOption("DetailedCustomerTransactionsAccount", 1500);

        // 1 February: three sales groups on account 3000 (account 0 among
        // them), rounding, a credit sale.
        addSale(1, 1, 20240201,
                {{1, 100, 3000}, {1, 40, 3000, 5}, {1, 25, 0}, {RoundingLine, 0.4}, {0, 182.4}, {10, -200},
                 {11, 17.6}});
        addSale(2, 2, 20240201, {{1, 50, 3000}, {RoundingLine, -0.2}, {13, -49.8}});
        // 2 February: returns outweigh sales on 3010; 3020 sums to 0 (in øre).
        addSale(3, 1, 20240202, {{1, 20, 3010}, {2, -50, 3010}, {1, 0.1, 3020}, {1, 0.2, 3020}, {2, -0.3, 3020},
                                 {10, 40}, {16, -10}});
        // 3 February: a payment key and a bank card line of 0.
        addSale(4, 1, 20240203, {{1, 60, 3000}, {21, -60}, {12, 0}});
        // No vouchers from these.
        addSale(5, 4, 20240202, {{1, 999, 3000}});                              // a loan without a deposit
        addSale(6, 6, 20240202, {{60, 500, 3000}});                             // goods received
        addSale(7, 3, 20240202, {{1, 777, 3000}});                              // a quote
        addSale(8, 1, 20240202, {{1, 888, 3000}, {10, -888}}, 1);               // settled before
        addSale(9, 1, 20240204, {{1, 5, 3000}, {10, -5}});                      // the next day
        GlobalSalesFound = false;
    }

    static constexpr int RoundingLine = -100; // a text line with ProductID "Avrunding"

    void addSale(int id, int salesType, qint32 date, std::initializer_list<Line> lines, int status = 0)
    {
        addSale(id, salesType, date, std::vector<Line>(lines), status);
    }

    void addSale(int id, int salesType, qint32 date, const std::vector<Line> &lines, int status = 0)
    {
        till.insert("Sales", {{"ID", id}, {"SalesType", salesType}, {"SalesDate", date}, {"SalesStatus", status},
                              {"DayEndNo", 0}, {"CustomerID", 0}, {"CustomerName", "Kontant"}});
        int lineNo = 0;
        for (const Line &l : lines) {
            const bool rounding = l.transType == RoundingLine;
            till.insert("SalesLines", {{"SalesID", id},
                                       {"LineNo", ++lineNo},
                                       {"TransType", rounding ? 0 : l.transType},
                                       {"Amount", l.amount},
                                       {"SalesDate", date},
                                       {"SalesAccount", l.account},
                                       {"VATCode", l.vatCode},
                                       {"ProductID", rounding ? Value("Avrunding") : Value("P1")}});
        }
        // Closed, as the close leaves it.
        till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++lineNo}, {"TransType", 0}, {"Amount", 0.0},
                                   {"SalesDate", date}, {"ProductID", "TOTAL"}});
    }

    static DayEndInput days(qint32 firstDay = 1, qint32 lastDay = 3)
    {
        DayEndInput in;
        in.firstDate = QDate(2024, 2, firstDay);
        in.lastDate = QDate(2024, 2, lastDay);
        in.vouchers = true;
        return in;
    }

    static QByteArray golden() { return fileBytes(QStringLiteral(BR_TEST_FIXTURES "/export/global-vouchers.txt")); }

    Value salesValue(int id, const char *column)
    {
        return till.scalar(QStringLiteral("SELECT %1 FROM Sales WHERE ID = ?").arg(QLatin1String(column)), {id});
    }

    TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    RoutineRecorder recorder;
};

} // namespace br::test
