#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"
#include "dayendserver/ServerStartup.h"
#include "sap/SapRoutines.h"
#include "visma/DayEndVisma.h"
#include "visma/VismaRoutines.h"
#include "dayendserverui/ServerViews.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "ui/QtTexts.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    br::installQtTexts();
    br::QtOperatorPrompt prompt;
    br::setPrompt(&prompt);
    br::bindServerRoutines();
    br::bindVismaRoutines();
    br::bindSapRoutines();
    br::registerServerViews(prompt);

    br::FrmServerMain &window = br::Main(QCoreApplication::applicationDirPath());
    br::setVismaLog([&window](const QString &line) { window.List.AddItem(line); });
    if (QWidget *view = prompt.viewOf(window))
        br::FormView::setMainWindow(view);
    // The program lives as long as its window.
    window.addWindowListener([](br::Form::WindowChange change) {
        if (change == br::Form::WindowChange::Unloaded)
            QCoreApplication::quit();
    });
    const int status = app.exec();
    br::closeServerWindow();
    return status;
}
