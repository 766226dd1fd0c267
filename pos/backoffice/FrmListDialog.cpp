#include "FrmListDialog.h"

namespace br {

FrmListDialog::FrmListDialog() : Form(QStringLiteral("frmListDialog"))
{
    List1.setTabIndex(0);
    btClose.setTabIndex(1);
    setDefaultButton(&btClose);
    setCancelButton(&btClose);
    btClose.onClick = [this] { btClose_Click(); };
}

void FrmListDialog::btClose_Click()
{
    unload();
}

} // namespace br
