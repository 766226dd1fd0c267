#include "TillViews.h"

#include "FrmEditValue.h"
#include "FrmListDialog.h"
#include "FrmLogin.h"
#include "FrmMain.h"
#include "FrmMainView.h"
#include "QtOperatorPrompt.h"
#include "ui_FrmEditValue.h"
#include "ui_FrmListDialog.h"
#include "ui_FrmLogin.h"

namespace br {

void registerTillViews(QtOperatorPrompt &prompt)
{
    prompt.registerView(QStringLiteral("frmMain"), [](Form &form) -> QWidget * {
        auto *window = dynamic_cast<FrmMain *>(&form);
        return window ? new FrmMainView(*window) : nullptr;
    });
    prompt.registerView(QStringLiteral("frmLogin"), uiView<FrmLogin, Ui::FrmLogin>);
    prompt.registerView(QStringLiteral("frmListDialog"), uiView<FrmListDialog, Ui::FrmListDialog>);
    prompt.registerView(QStringLiteral("frmEditValue"), uiView<FrmEditValue, Ui::FrmEditValue>);
}

} // namespace br
