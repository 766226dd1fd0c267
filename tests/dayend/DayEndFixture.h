#pragma once

#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace br::test {

// A till on 3 February 2024 with a scripted operator and every routine
// watched; the login routines grant the day-end right unless told not to.
class DayEndFixture : public ::testing::Test
{
protected:
    DayEndFixture()
    {
        recorder.replace(routines::ShowLogin, [this] {
            gs().IsSuperuser = grantLogin;
            gs().IsAdministrator = grantLogin;
        });
        recorder.replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
    }

    struct Line
    {
        int transType;
        double amount;
    };

    // A closed sale with its lines and then its "TOTAL" line; the lines
    // carry the sale's date too.
    void addSale(int id, int salesType, qint32 date, std::initializer_list<Line> lines, int status = 0,
                 Value dayEndNo = Value(0))
    {
        till.insert("Sales", {{"ID", id}, {"SalesType", salesType}, {"SalesDate", date}, {"SalesStatus", status},
                              {"DayEndNo", dayEndNo}, {"CustomerID", 0}, {"CustomerName", "Kontant"}});
        int lineNo = 0;
        for (const Line &l : lines)
            till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++lineNo}, {"TransType", l.transType},
                                       {"Amount", l.amount}, {"SalesDate", date},
                                       {"ProductID", l.transType == 0 ? Value("Avrunding") : Value("P1")}});
        till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++lineNo}, {"TransType", 0}, {"Amount", 0.0},
                                   {"SalesDate", date}, {"ProductID", "TOTAL"}});
    }

    Value salesValue(int id, const char *column)
    {
        return till.scalar(QStringLiteral("SELECT %1 FROM Sales WHERE ID = ?").arg(QLatin1String(column)), {id});
    }

    Value option(const char *column) { return till.scalar(QStringLiteral("SELECT %1 FROM Options").arg(QLatin1String(column))); }

    TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    RoutineRecorder recorder;
    bool grantLogin = true;
};

} // namespace br::test
