/*
 * Starts the Qt application and installs the operator prompt and beep handler before the settings
 * are read, then makes the program's folder current and reads the INI file located from it.
 */
#include "GlobalState.h"
#include "Helpers.h"
#include "QtOperatorPrompt.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    br::QtOperatorPrompt prompt;
    br::setPrompt(&prompt);
    br::setBeepHandler([] { QApplication::beep(); });

    br::GlobalState &g = br::gs();
    g.ProgramFolder = QCoreApplication::applicationDirPath();
    QDir::setCurrent(g.ProgramFolder);
    g.CurrencyCode = QStringLiteral("NOK");
    g.INI = std::make_unique<br::INIClass>();
    g.INI->setFileName(br::LocateSettingsFile(g.ProgramFolder));
    br::ReadSettings();
    return 0;
}
