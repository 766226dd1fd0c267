// The export server's frame: reads its settings from the program folder,
// says what it would export, and ends. It shows no window and asks nothing.

#include "accounting/AccountingConnection.h"
#include "base/INIClass.h"
#include "base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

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

    br::INIClass ini(br::INIClass::ServerValueBufferSize);
    ini.setFileName(br::joinPath(folder, QStringLiteral("BRPServer.ini")));
    const bool manual = read(ini, QStringLiteral("Mode")) == QLatin1String("Manual");

    out << "BRPServer\n";
    out << "Innstillinger: " << ini.FileName() << (QFileInfo::exists(ini.FileName()) ? "" : " (finnes ikke)") << "\n";
    out << "Regnskapsdatabase: " << br::maskedConnectString(read(ini, QStringLiteral("ConnectString"))) << "\n";
    out << (manual ? "Manuell: ville vise spørringene og eksportere når knappen trykkes.\n"
                   : "Ville eksportere med en gang og avslutte.\n");
    const struct
    {
        const char *key;
        const char *queryFile;
        const char *what;
    } exports[] = {
        {"XMLFileNameForProducts", "Product.sql", "Varer"},
        {"XMLFileNameForPriceMatrix", "PriceMatrix.sql", "Prismatrise"},
        {"XMLFileNameForCustomers", "Customers.sql", "Kunder"},
        {"XMLFileNameForSelBuy", "SelBuy.sql", "Selgere"},
    };
    for (const auto &e : exports) {
        const QString query = QString::fromLatin1(e.queryFile);
        const QString file = br::findFileIgnoringCase(folder, query);
        out << e.what << ": " << read(ini, QString::fromLatin1(e.key)) << ".DAT, spørring "
            << (file.isEmpty() ? QStringLiteral("innebygd") : QFileInfo(file).fileName()) << "\n";
    }
    return 0;
}
