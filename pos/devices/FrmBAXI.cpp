#include "devices/FrmBAXI.h"

#include "devices/BAXIClass.h"
#include "devices/BaxiCtrl.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"

namespace br {

FrmBAXI::FrmBAXI() : Form(QStringLiteral("frmBAXI"), QStringLiteral("Betalingsterminal"))
{
    ListBaxi.setTabIndex(0);
    CancelButton.setTabIndex(1);
    OKButton.setTabIndex(2);
    setCancelButton(&CancelButton);
    connectHandlers();
}

namespace {

// The client whose payment is running, if any.
std::shared_ptr<BAXIClass> runningClient()
{
    std::shared_ptr<BAXIClass> client = gs().BAXIClient;
    return client && client->bbs ? client : nullptr;
}

} // namespace

void FrmBAXI::Form_Load()
{
    ListBaxi.Clear();
    OKButton.setVisible(false);
    m_cancelAsked = false;
}

void FrmBAXI::CancelButton_Click()
{
    askCancel();
}

void FrmBAXI::Form_Unload(qint16 &Cancel)
{
    if (!runningClient())
        return;
    // Gone from the screen, the payment would still run unseen while the
    // sale screen took keys again.
    Cancel = 1;
    askCancel();
}

void FrmBAXI::askCancel()
{
    if (m_cancelAsked)
        return;
    // The module is reached through the global client: this runs inside the
    // client's wait, while the client's own call is still on the stack.
    if (const std::shared_ptr<BAXIClass> client = runningClient())
        client->bbs->Administration(BaxiCtrl::CancelCode, QStringLiteral("0000"));
    setCancelAsked();
    Pause(0.1);
}

void FrmBAXI::setCancelAsked()
{
    m_cancelAsked = true;
    CancelButton.setEnabled(false);
}

void FrmBAXI::OKButton_Click()
{
    unload();
}

} // namespace br
