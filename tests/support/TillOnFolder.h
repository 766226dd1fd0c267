// A till started on a data folder the set-up tool made, as far as selling
// needs it, for the tests that follow a shop's road end to end.
#pragma once

#include "app/TillRoutines.h"
#include "base/INIClass.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/Startup.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace br::test {

// Runs the set-up tool with `option` (--create-sample, --create-empty) on
// `folder`; empty when it made the folder, else what it said.
inline QString makeShopFolder(const QString &setupProgram, const QString &option, const QString &folder)
{
    QProcess tool;
    tool.start(setupProgram, {option, folder});
    if (!tool.waitForFinished(60000))
        return QStringLiteral("the set-up tool did not end: ") + tool.errorString();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString::fromLocal8Bit(tool.readAllStandardError());
    return QString();
}

// The till's start on `folder`: its settings file read, its database and
// tables opened, its title and routines set.
inline void startTillOn(const QString &folder)
{
    resetGlobalState();
    GlobalState &g = gs();
    g.INI = std::make_unique<INIClass>();
    g.INI->setFileName(QDir(folder).filePath(QStringLiteral("BrastelPOS.ini")));
    ReadSettings();
    OpenConnections();
    OpenTables();
    SetAccountingFlags();
    g.AppTitle = formAppTitle(g.Company, g.PointID, g.SpecialVersion);
    g.CurrencyCode = QStringLiteral("NOK");
    g.BAXIEnabled = g.rsOptions->value(QStringLiteral("BAXI")).toInteger() == -1;
    bindTillRoutines();
}

} // namespace br::test
