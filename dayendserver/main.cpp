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

#include "base/NumberedError.h"
#include "dayendserver/ServerState.h"
#include "prompt/OperatorPrompt.h"

#include <QApplication>

namespace {

// A failure that escapes a handler of the window (a run has its own) is
// shown, and the server stays up: nothing is posted outside a run, and a
// run's ledger lets the next Start finish what it began.
class ServerApplication : public QApplication
{
public:
    ServerApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &) {
            const br::CaughtFailure failure = br::currentFailure();
            br::prompt().messageBox(
                br::withDetail(QStringLiteral("Det oppstod en feil i dagsoppgjørsserveren. Ingen datasett er merket "
                                              "som overført uten å være det; start kjøringen på nytt når feilen er "
                                              "rettet."),
                               failure.number != 0 ? QStringLiteral("%1 - %2").arg(failure.number).arg(failure.description)
                                                   : failure.description),
                br::MsgButtons::OK, br::MsgIcon::Critical, br::server().AppTitle);
            return false;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    ServerApplication app(argc, argv);
    br::installQtTexts();
    br::QtOperatorPrompt prompt;
    br::setPrompt(&prompt);
    br::bindServerRoutines();
    br::bindVismaRoutines();
    br::bindSapRoutines();
    br::registerServerViews(prompt);

    br::FrmServerMain *opened = nullptr;
    try {
        opened = &br::Main(QCoreApplication::applicationDirPath());
    } catch (const std::exception &) {
        // The start failed where it has no message of its own: said, and the
        // program ends before any run began.
        const br::CaughtFailure failure = br::currentFailure();
        br::prompt().messageBox(
            br::withDetail(QStringLiteral("Dagsoppgjørsserveren kunne ikke starte. Ingenting er overført."),
                           failure.number != 0 ? QStringLiteral("%1 - %2").arg(failure.number).arg(failure.description)
                                               : failure.description),
            br::MsgButtons::OK, br::MsgIcon::Critical, br::server().AppTitle);
        return 1;
    }
    br::FrmServerMain &window = *opened;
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
