#include "sap/SapSession.h"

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
    SapSession &s = session();
    s.oJournal.reset();
    s.oSAPRecordset.reset();
    s.oBP.reset();
    s.oDocument.reset();
    s.oCompany.reset();
    s.postingReference.clear();
    s.roundingAccount.clear();
    s.tenderAccounts.clear();
    s.openSales.clear();
}

} // namespace br
