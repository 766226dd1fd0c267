#include "TillViews.h"

#include "FrmFindCustomer.h"
#include "FrmFindProduct.h"
#include "FrmListDialog.h"
#include "FrmLogin.h"
#include "FrmMain.h"
#include "FrmMainView.h"
#include "QtOperatorPrompt.h"
#include "ui_FrmFindCustomer.h"
#include "ui_FrmFindProduct.h"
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
    prompt.registerView(QStringLiteral("frmFindProduct"), uiView<FrmFindProduct, Ui::FrmFindProduct>);
    prompt.registerView(QStringLiteral("frmFindCustomer"), uiView<FrmFindCustomer, Ui::FrmFindCustomer>);
}

} // namespace br
