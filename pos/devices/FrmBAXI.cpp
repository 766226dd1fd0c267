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

void FrmBAXI::Form_Load()
{
    ListBaxi.Clear();
    OKButton.setVisible(false);
}

void FrmBAXI::CancelButton_Click()
{
    // The module is reached through the global client: this runs inside the
    // client's wait, while the client's own call is still on the stack.
    if (const std::shared_ptr<BAXIClass> client = gs().BAXIClient; client && client->bbs)
        client->bbs->Administration(BaxiCtrl::CancelCode, QStringLiteral("0000"));
    Pause(0.1);
    unload();
}

void FrmBAXI::OKButton_Click()
{
    unload();
}

} // namespace br
