/*
 * Holds the one SAP session of the process and decides when the operator sees its messages. While
 * the company is in a transaction tellOperator queues them in the session, and showHeldMessages
 * empties the queue once the transaction has ended.
 */
#include "sap/SapSession.h"

#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerStartup.h"

#include <QCoreApplication>

namespace br {

namespace {
SapSession &session()
{
    static SapSession s;
    return s;
}
} // namespace

SapSession &sap()
{
    return session();
}

void resetSapSession()
{
    // The business objects are released before the company that hands them out. Messages still
    // held are dropped without being shown.
    SapSession &s = session();
    s.oJournal.reset();
    s.oSAPRecordset.reset();
    s.oBP.reset();
    s.oDocument.reset();
    s.oCompany.reset();
    s.postingReference.clear();
    s.roundingAccount.clear();
    s.tenderAccounts.clear();
    s.saleAccounts.clear();
    s.openSales.clear();
    s.heldMessages.clear();
}

void tellOperator(const QString &text, MsgIcon icon, const QString &title)
{
    SapSession &s = session();
    if (s.oCompany && s.oCompany->InTransaction()) {
        s.heldMessages.push_back({text, icon, title});
        return;
    }
    // A refusal the company ended the transaction with comes after what
    // was held before it.
    showHeldMessages();
    msgBox(text, icon, title);
}

void logSapRun(const QString &text)
{
    // Without a server window the text is dropped.
    if (FrmServerMain *window = serverWindow())
        window->List.AddItem(text);
    // Lets the window repaint during a long run, while clicks and keys stay out.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Does not check the transaction itself, so call it only after the commit or rollback.
void showHeldMessages()
{
    SapSession &s = session();
    // Taken first: a message shown here is not shown again.
    const std::vector<SapSession::HeldMessage> held = std::move(s.heldMessages);
    s.heldMessages.clear();
    for (const SapSession::HeldMessage &m : held)
        msgBox(m.text, m.icon, m.title);
}

} // namespace br
