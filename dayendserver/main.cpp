// The day-end server's frame: reads its settings from the program folder,
// says what it would do, and ends. It shows no window and asks nothing.

#include "base/INIClass.h"
#include "base/Paths.h"
#include "sales/SalesTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

QString read(br::INIClass &ini, const QString &key)
{
    QString value;
    ini.ReadValue(QStringLiteral("General"), key, value);
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    QDir::setCurrent(folder);
    QTextStream out(stdout);

    // Both files lie in the program folder: the server's own and a copy of the till's.
    br::INIClass own(br::INIClass::ServerValueBufferSize);
    own.setFileName(br::joinPath(folder, QStringLiteral("BRDayEndServer.ini")));
    br::INIClass till(br::INIClass::ServerValueBufferSize);
    till.setFileName(br::joinPath(folder, QStringLiteral("BrastelPOS.ini")));

    QString dataPath = read(till, QStringLiteral("Datapath")).trimmed();
    if (dataPath.endsWith(QLatin1Char('\\')))
        dataPath.chop(1);
    const QString pointID = read(till, QStringLiteral("PointID")).trimmed().left(20);

    out << "BRDayEndServer " << pointID << "\n";
    for (const br::INIClass *ini : {&own, &till})
        out << "Innstillinger: " << ini->FileName() << (QFileInfo::exists(ini->FileName()) ? "" : " (finnes ikke)")
            << "\n";
    out << "Dagsoppgjørsfiler: " << read(own, QStringLiteral("Pattern")) << "\n";
    out << "Kommando etter dagsoppgjør: " << read(own, QStringLiteral("DayEndCommand")) << "\n";
    out << "Regnskapssystem: " << read(till, QStringLiteral("AccountingSystem")) << "\n";
    out << "Bilagsfil: " << read(till, QStringLiteral("VoucherFileName")) << "\n";
    out << "Ordrefil: " << read(till, QStringLiteral("EDIFileName")) << "\n";
    out << "Ville åpne " << br::joinPath(br::localPath(dataPath), QStringLiteral("BrastelPOS.mdb")) << " ("
        << br::salesTable(false).name << ", " << br::salesLinesTable(false).name << ") og "
        << br::joinPath(folder, QStringLiteral("BRDayEndServer.mdb")) << ", og føre dagsoppgjørene til regnskapet.\n";
    return 0;
}
