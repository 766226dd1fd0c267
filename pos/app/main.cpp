/*
 * Starts the till: picks a display platform, builds the application, hooks texts, prompt, beep,
 * hourglass, routines and views up to it, then runs br::Main and the event loop.
 */
#include "base/Helpers.h"
#include "prompt/Hourglass.h"
#include "ui/QtOperatorPrompt.h"
#include "ui/QtTexts.h"
#include "core/Startup.h"
#include "tillui/TillApplication.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"

#include <QStringList>

int main(int argc, char **argv)
{
    // A command-line job shows no window, so it needs no display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Qt reads QT_QPA_PLATFORM while the application object is built, so this comes first; a
    // platform already set is kept.
    if (br::commandLineJob(arguments.join(QLatin1Char(' '))) != br::CommandLineJob::None
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    br::TillApplication app(argc, argv);
    br::installQtTexts();
    // Registered by address, so it has to live until exec() returns.
    br::QtOperatorPrompt prompt;
    br::setPrompt(&prompt);
    br::setBeepHandler([] { QApplication::beep(); });
    // Qt stacks override cursors: each true needs its own false.
    br::Hourglass::setHandler([](bool shown) {
        if (shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    br::bindTillRoutines();
    br::registerTillViews(prompt);

    br::Main(QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')), QCoreApplication::applicationDirPath());
    return app.exec();
}
