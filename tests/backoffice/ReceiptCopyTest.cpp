/*
 * Runs the menu command that prints a receipt again, with login, logout and printing replaced by
 * lambdas that record what happens. The command logs in, asks for a receipt number with the last
 * sale as the default, prints one copy and logs out. The fixture's grant flag decides whether the
 * login gives any rights, and must be set before the command is run.
 */
#include "backoffice/BackOfficeMenu.h"
#include "core/CoreRoutines.h"
#include "sale/MainWindowRoutines.h"
#include "RoutineRecorder.h"
#include "core/GlobalState.h"
#include "ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace br {
namespace {

class ReceiptCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGlobalState();
        // This result is where the prompt's default answer of 1042 comes from.
        recorder.setResult("LastSalesID", qint32(1042));
        recorder.replace(routines::PrintReceipt,
                         [this](qint32 id, qint32 copies, qint32 mode) { printed.push_back({id, copies, mode}); });
        recorder.replace(routines::ShowLogin, [this] {
            ++logins;
            gs().IsAdministrator = grant;
            gs().IsSuperuser = grant;
        });
        recorder.replace(routines::LogOut, [this] {
            ++logouts;
            gs().IsAdministrator = gs().IsSuperuser = false;
        });
    }
    void TearDown() override { resetGlobalState(); }

    struct Print { qint32 id, copies, mode; };
    test::RoutineRecorder recorder;
    ScriptedPrompt script;
    // Declared after script because it is built from it; members are initialised in the order they
    // are declared.
    ScopedPrompt scoped{script};
    std::vector<Print> printed;
    int logins = 0;
    int logouts = 0;
    bool grant = true;
};

TEST_F(ReceiptCopyTest, AnswersAndWhatIsPrinted)
{
    struct Case { std::optional<QString> answer; std::optional<qint32> printedID; };
    // Spaces around a number are ignored and decimals are cut off, so "12,5" prints receipt 12.
    // Empty text, letters and a cancelled prompt print nothing.
    const Case cases[] = {
        {QStringLiteral("1042"), 1042},
        {QStringLiteral(" 17 "), 17},
        {QStringLiteral("12,5"), 12},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("abc"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.value_or(QStringLiteral("<cancel>")).toStdString());
        // One fixture serves the whole table, so the prints of the round before must go first.
        printed.clear();
        script.expectInput(QStringLiteral("Bongnummer som skal skrives på nytt:"), c.answer)
            .withTitle(QStringLiteral("Utskrift av kvittering"))
            .withDefault(QStringLiteral("1042"));
        mnuReportsReceiptCopy_Click();
        script.verify();
        if (c.printedID) {
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0].id, *c.printedID);
            EXPECT_EQ(printed[0].copies, 1);
            EXPECT_EQ(printed[0].mode, 0);
        } else {
            EXPECT_TRUE(printed.empty());
        }
        EXPECT_FALSE(gs().IsAdministrator) << "logged out afterwards";
    }
}

// Without the right, no number is asked for, yet the logout still runs once.
TEST_F(ReceiptCopyTest, RefusedLoginOnlyLogsOut)
{
    grant = false;
    mnuReportsReceiptCopy_Click();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(logouts, 1);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(script.asked().empty());
}

} // namespace
} // namespace br
