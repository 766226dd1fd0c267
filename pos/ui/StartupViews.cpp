/*
 * Registers a factory for each of two start-up windows. Each factory checks the model's real type,
 * returns null on a mismatch, and otherwise makes the view a child of the window active when the
 * factory runs, not at registration.
 */
#include "StartupViews.h"

#include "FrmListDialog.h"
#include "FrmListDialogView.h"
#include "FrmLogin.h"
#include "FrmLoginView.h"
#include "QtOperatorPrompt.h"

#include <QApplication>

namespace br {

void registerStartupViews(QtOperatorPrompt &prompt)
{
    prompt.registerView(QStringLiteral("frmLogin"), [](FormModel &model) -> QWidget * {
        auto *login = dynamic_cast<FrmLogin *>(&model);
        return login ? new FrmLoginView(*login, QApplication::activeWindow()) : nullptr;
    });
    prompt.registerView(QStringLiteral("frmListDialog"), [](FormModel &model) -> QWidget * {
        auto *list = dynamic_cast<FrmListDialog *>(&model);
        return list ? new FrmListDialogView(*list, QApplication::activeWindow()) : nullptr;
    });
}

} // namespace br
