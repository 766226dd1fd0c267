#include "Helpers.h"
#include "Hourglass.h"
#include "QtOperatorPrompt.h"
#include "Startup.h"
#include "TillApplication.h"
#include "TillRoutines.h"
#include "TillViews.h"

#include <QStringList>

int main(int argc, char **argv)
{
    br::TillApplication app(argc, argv);
    br::QtOperatorPrompt prompt;
    br::setPrompt(&prompt);
    br::setBeepHandler([] { QApplication::beep(); });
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
