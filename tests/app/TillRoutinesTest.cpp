#include "core/CoreRoutines.h"
#include "backoffice/FrmListDialog.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"

#include <gtest/gtest.h>

namespace br {
namespace {

TEST(TillRoutines, EveryRoutineOfTheTillIsBound)
{
    bindTillRoutines();
    QStringList unbound;
    for (const RoutineBase *routine : RoutineBase::all())
        if (!routine->isBound())
            unbound << routine->name();
    EXPECT_TRUE(unbound.isEmpty()) << unbound.join(QLatin1Char(' ')).toStdString();
}

// The upgrade lists what it did in the status list window, and only then.
TEST(TillRoutines, TheUpgradeShowsItsListWhenItHasLines)
{
    bindTillRoutines();
    test::TillDatabase till;
    gs().AppTitle = QStringLiteral("Butikk for TEST");
    till.insert("Sales", {{"ID", 1005}, {"RevID", 1000}}); // the receipt counter must move on

    ScriptedPrompt script;
    ScopedPrompt scope(script);
    QStringList shown;
    script.expectForm<FrmListDialog>(QStringLiteral("frmListDialog"), [&shown](FrmListDialog &list) {
        EXPECT_EQ(list.caption(), "Butikk for TEST");
        shown = list.List1.items();
        list.btClose.click();
    }).modal();
    EXPECT_TRUE(routines::UpgradeDatabase());
    script.verify();
    EXPECT_FALSE(shown.isEmpty());

    // Once the counter has moved, nothing is listed and nothing shown.
    EXPECT_TRUE(routines::UpgradeDatabase());
    script.verify();
}

} // namespace
} // namespace br
