/*
 * Gives the list the first place in the tab order and lets the button's click unload the window.
 */
#include "backoffice/FrmListDialog.h"

namespace br {

FrmListDialog::FrmListDialog() : Form(QStringLiteral("frmListDialog"), QStringLiteral("Status fra BrastelPOS"))
{
    List1.setTabIndex(0);
    btClose.setTabIndex(1);
    setDefaultButton(&btClose);
    setCancelButton(&btClose);
    connectHandlers();
}

void FrmListDialog::btClose_Click()
{
    unload();
}

} // namespace br
