/*
 * Puts the sales of a chosen day-end back to unsettled through the reset dialog, opened from the
 * day-end dialog's button over a test database. Each test loads FrmDayEnd, scripts what the
 * operator does in the modal reset form, and then reads SalesStatus back from the Sales table. The
 * login that guards the button is granted or refused by grantLogin, and the recorder lists the
 * login calls.
 */
#include "DayEndFixture.h"
#include "dayend/FrmDayEnd.h"
#include "dayend/FrmResetDayEnd.h"

namespace br {
namespace {

using test::T;

class FrmResetDayEndTest : public test::DayEndFixture
{
protected:
    // Day-ends 1, 2, 2 and 3 settled sales 1 to 4. Sale 5 has the number 0 and sale 6 has null,
    // which toInteger also reads as 0, so both are unsettled and get no DayEndDate. The statuses
    // start as "1 1 1 1 0 0".
    FrmResetDayEndTest()
    {
        const QDateTime settled(QDate(2024, 1, 31), QTime(18, 30));
        for (const auto &[id, dayEndNo] : std::vector<std::pair<int, Value>>{
                 {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 0}, {6, Value::null()}}) {
            addSale(id, 1, 20240130, {}, dayEndNo.toInteger() > 0 ? 1 : 0, dayEndNo);
            if (dayEndNo.toInteger() > 0)
                till.db().Execute("UPDATE Sales SET DayEndDate = ? WHERE ID = ?", {settled, id});
        }
    }

    // The reset dialog as the day-end dialog's button opens it; `operate`
    // plays the operator in it.
    void openReset(FrmDayEnd &dayEnd, std::function<void(FrmResetDayEnd &)> operate)
    {
        // The form has to be scripted before the press, because the press opens it and runs the
        // operator's part.
        script.expectForm<FrmResetDayEnd>("frmResetDayEnd", std::move(operate)).modal();
        dayEnd.btReset.press();
    }

    // Ordered by ID, so the position in the text is the sale's number.
    QString statuses()
    {
        QStringList out;
        auto rs = till.db().OpenRecordset("SELECT SalesStatus FROM Sales ORDER BY ID", dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->value(0).toText();
        return out.join(' ');
    }
};

TEST_F(FrmResetDayEndTest, ListsTheDayEndsLargestFirstAndResetsOnlyTheChosenOne)
{
    FrmDayEnd dayEnd;
    dayEnd.Load();
    openReset(dayEnd, [this](FrmResetDayEnd &reset) {
        EXPECT_EQ(reset.caption(), T("Tilbakestilling av dagsoppgjør"));
        // Six sales give four entries: sales 2 and 3 share "2", and 0 and null share "0".
        EXPECT_EQ(reset.List1.items(), QStringList({"3", "2", "1", "0"}));
        // Nothing chosen, or the sales never settled: nothing happens.
        reset.btReset.press();
        // Index 3 is the entry "0".
        reset.List1.setListIndex(3);
        reset.btReset.press();
        EXPECT_FALSE(reset.isUnloaded());

        reset.List1.setListIndex(1);
        script.expectMessage(T("Er du helt sikker på at du vil resette dagsoppgjør nr. 2"), MsgResult::Yes)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withTitle("Kasse 1");
        script.expectMessage("Dagsoppgjør er resatt. Kjør evt. dagsoppgjør på nytt.", MsgResult::OK)
            .withIcon(MsgIcon::Information);
        reset.btReset.press();
        EXPECT_TRUE(reset.isUnloaded());
    });
    script.verify();
    // A reset that is carried through closes the day-end dialog as well; answering No, as in the
    // next test, leaves it open.
    EXPECT_TRUE(dayEnd.isUnloaded());
    // Only sales 2 and 3 went from 1 to 0.
    EXPECT_EQ(statuses(), "1 0 0 1 0 0");
    // The reset changes the status but leaves the number and date of the old day-end on the sale.
    EXPECT_EQ(salesValue(2, "DayEndNo").toInteger(), 2);
    EXPECT_EQ(salesValue(2, "DayEndDate").toDateTime(), QDateTime(QDate(2024, 1, 31), QTime(18, 30)));
    // One logout for the whole visit, although the reset button was pressed three times.
    EXPECT_EQ(recorder.calls.filter("LogOut").size(), 1);
}

TEST_F(FrmResetDayEndTest, NoClosesTheResetOnlyAndEscapeChangesNothing)
{
    FrmDayEnd dayEnd;
    dayEnd.Load();
    // Two notes of 100 make the 200,00 checked below, which shows that the count survives both
    // visits to the reset form.
    dayEnd.FaceValue[6].setText("2");
    openReset(dayEnd, [this](FrmResetDayEnd &reset) {
        reset.List1.setListIndex(0);
        script.expectMessage("resette dagsoppgjør nr. 3", MsgResult::No);
        reset.btReset.press();
        EXPECT_TRUE(reset.isUnloaded());
    });
    openReset(dayEnd, [](FrmResetDayEnd &reset) { reset.typeKey(vbKeyEscape); });
    script.verify();
    EXPECT_FALSE(dayEnd.isUnloaded());
    EXPECT_EQ(dayEnd.tbCash.text(), "200,00");
    EXPECT_EQ(statuses(), "1 1 1 1 0 0");
}

TEST_F(FrmResetDayEndTest, TheResetIsForTheAdministrator)
{
    FrmDayEnd dayEnd;
    dayEnd.Load();
    grantLogin = false;
    // Empties the list, so that only the calls made by the button are compared.
    recorder.take();
    dayEnd.btReset.press(); // no window is scripted: none may open
    EXPECT_EQ(recorder.take(), QStringList({"ShowLogin", "LogOut"}));

    // An empty Sales table lists nothing.
    till.db().Execute("DELETE FROM Sales");
    grantLogin = true;
    openReset(dayEnd, [](FrmResetDayEnd &reset) {
        EXPECT_EQ(reset.List1.ListCount(), 0);
        // With nothing to choose the press leaves the form open, and Cancel closes it.
        reset.btReset.press();
        reset.btCancel.press();
    });
    script.verify();
}

} // namespace
} // namespace br
