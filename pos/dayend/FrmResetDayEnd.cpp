/*
 * Lists the day-end numbers found on the sales, lets the user choose one and, after a yes, sets
 * the sales of that day-end back to unsettled with one UPDATE. Loading fills the list, the OK
 * handler turns the chosen entry back into a number, and ResetDayEnd does the database work
 * without needing the dialog.
 */
#include "dayend/FrmResetDayEnd.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"

namespace br {

FrmResetDayEnd::FrmResetDayEnd(Form *dayEnd)
    : Form(QStringLiteral("frmResetDayEnd"), QString::fromUtf8("Tilbakestilling av dagsoppgjør")), m_dayEnd(dayEnd)
{
    List1.setTabIndex(1);
    btReset.setTabIndex(2);
    btCancel.setTabIndex(3);
    setCancelButton(&btCancel);
    connectHandlers();
}

void FrmResetDayEnd::Form_Load()
{
    // A Null number counts as 0, the sales never settled.
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT DISTINCT COALESCE(DayEndNo, 0) FROM Sales ORDER BY 1 DESC"), dbOpenSnapshot);
    while (!rs->Eof()) {
        List1.AddItem(QString::number(rs->value(0).toInteger()));
        rs->MoveNext();
    }
}

void FrmResetDayEnd::btReset_Click()
{
    const QString entry = List1.ListIndex() >= 0 ? List1.List(List1.ListIndex()) : QString();
    const qint64 dayEndNo = NullToZero(Value(entry)).toInteger();
    // Returns without closing, so another entry can still be chosen.
    if (dayEndNo <= 0)
        return;
    const QString title = gs().AppTitle;
    if (prompt().messageBox(QString::fromUtf8("Er du helt sikker på at du vil resette dagsoppgjør nr. ")
                                + QString::number(dayEndNo),
                            MsgButtons::YesNo, MsgIcon::Question, title)
        == MsgResult::Yes) {
        ResetDayEnd(qint32(dayEndNo));
        msgBox(QStringLiteral("Dagsoppgjør er resatt. Kjør evt. dagsoppgjør på nytt."), MsgIcon::Information, title);
        if (m_dayEnd)
            m_dayEnd->unload();
    }
    // Reached after a No as well: either answer closes this dialog, but the day-end dialog closes
    // only after a Yes.
    unload();
}

void FrmResetDayEnd::btCancel_Click()
{
    unload();
}

qint64 ResetDayEnd(qint32 dayEndNo)
{
    return gs().db->Execute(QStringLiteral("UPDATE Sales SET SalesStatus = ? WHERE DayEndNo = ?"),
                            {code(SalesStatusCode::NotSettled), dayEndNo}, dbFailOnError);
}

} // namespace br
