/*
 * Gives the export form its window and registers it under the form's name, "frmServer".
 */
#include "exportserverui/FrmServerView.h"

#include "exportserver/FrmServer.h"
#include "ui/QtOperatorPrompt.h"
#include "ui_FrmServer.h"

namespace br {

FrmServerView::FrmServerView(Form &form, QWidget *parent) : FormView(form, parent)
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
}

void FrmServerView::setVisible(bool visible)
{
    FormView::setVisible(visible);
    // The size is fixed after the base call, so it is the one the window has once shown.
    if (visible)
        setFixedSize(size());
}

void registerServerViews(QtOperatorPrompt &prompt)
{
    prompt.registerView(QStringLiteral("frmServer"), uiView<FrmServer, Ui::FrmServer, FrmServerView>);
}

} // namespace br
