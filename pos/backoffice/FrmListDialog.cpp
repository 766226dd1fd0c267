#include "FrmListDialog.h"

namespace br {

FrmListDialog::FrmListDialog()
    : FormModel(QStringLiteral("frmListDialog")), btCloseCaption(QStringLiteral("&Lukk"))
{
}

void FrmListDialog::List1_AddItem(const QString &line)
{
    m_lines.append(line);
    if (onListChanged)
        onListChanged();
}

void FrmListDialog::btClose_Click()
{
    unload();
}

} // namespace br
