/*
 * Turns the settings text into the global state that the rest of the till reads.
 * LocateSettingsFile() picks the path, ReadSettings() copies the keys of one section into members
 * of gs(), and small rule functions adjust single values on the way. The rules take text and
 * return a value without touching the global state. ProgramFolder and INI must be set before
 * ReadSettings(), and SetAccountingFlags() has to follow it, because it works on the
 * AccountingSystem read there.
 */
#include "core/GlobalState.h"

#include "base/Helpers.h"
#include "base/Paths.h"

#include <QDir>

namespace br {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool isBlanks(const QString &s)
{
    return trimSpaces(s).isEmpty();
}

} // namespace

QString dataFolderRule(const QString &value, const QString &programFolder)
{
    const QString trimmed = trimSpaces(value);
    // n is at most the length of value, so at(n - 1) stays inside it; the n > 0 test covers an
    // empty or blank setting. One trailing separator is dropped: "D:\till\" becomes "D:\till".
    const qsizetype n = trimmed.size();
    // Character n of the value as read, n being the trimmed length.
    if (n > 0 && isSeparator(value.at(n - 1)))
        return value.left(n - 1);
    if (value == QLatin1String("."))
        return programFolder;
    return trimmed;
}

QString expandDateTokens(const QString &name, const QDateTime &now)
{
    QString result = name;
    qsizetype p = result.indexOf(QLatin1String("NOW()"), 0, Qt::CaseInsensitive);
    if (p >= 0) {
        // The place of the token picks the form: at the very start of the name the 12-digit stamp
        // puts the day first, further in the 14-digit one puts the four-digit year first. Only the
        // first NOW() is replaced.
        const QString stamp = p > 0 ? now.toString(QStringLiteral("yyyyMMddHHmmss"))
                                    : now.toString(QStringLiteral("ddMMyyHHmmss"));
        result = result.left(p) + stamp + result.mid(p + 5);
    }
    // Searched in the result so far: in "NOW()DATE()" the stamp has pushed DATE() to position 12,
    // so it gets the year-first form.
    p = result.indexOf(QLatin1String("DATE()"), 0, Qt::CaseInsensitive);
    if (p >= 0) {
        const QString stamp = p > 0 ? now.toString(QStringLiteral("yyyyMMdd"))
                                    : now.toString(QStringLiteral("ddMMyyyy"));
        result = result.left(p) + stamp + result.mid(p + 6);
    }
    return result;
}

QString tillIdentifierRule(const QString &value)
{
    if (isBlanks(value))
        return value;
    // The limit of 20 is the size of the text column Sales.PointID that the upgrade adds.
    if (trimSpaces(value).size() > 20)
        return value.left(20);
    return value;
}

QString switchRule(const QString &value)
{
    // No match, an empty text included, gives "0", so callers see just "0" or "1".
    const QString upper = value.toUpper();
    if (upper == QLatin1String("JA") || upper == QLatin1String("YES") || value == QLatin1String("1"))
        return QStringLiteral("1");
    return QStringLiteral("0");
}

bool onlineRule(const QString &value)
{
    return Val(value) > 0;
}

qint32 selBuyBypassRule(const QString &value)
{
    bool ok = false;
    // toInt() takes the whole text or nothing: "12a" and an empty setting give the default, while
    // 0 and negative numbers are kept.
    const qint32 n = trimSpaces(value).toInt(&ok);
    return ok ? n : DefaultSelBuyBypassNo;
}

qint32 accountingQueryTimeoutRule(const QString &value)
{
    bool ok = false;
    const qint32 n = trimSpaces(value).toInt(&ok);
    // Unlike the bypass number, 0 and negative values fall back to the default too.
    return ok && n > 0 ? n : DefaultAccountingQueryTimeout;
}

QString ReadSettings()
{
    GlobalState &g = gs();
    // The file is read once; each key is taken from what was read.
    const INIClass::Snapshot ini = g.INI->ReadFile();
    const QString section = QStringLiteral("General");
    auto read = [&](const char *key, QString &member) {
        ini.ReadValue(section, QString::fromLatin1(key), member);
    };

    read("Datapath", g.Datapath);
    // Needs g.ProgramFolder, which a Datapath of "." stands for.
    g.Datapath = dataFolderRule(g.Datapath, g.ProgramFolder);
    read("Company", g.Company);
    read("NoDayEnd", g.NoDayEnd);
    read("NoCashTotal", g.NoCashTotal);
    read("NoRecalc", g.NoRecalc);
    read("VoucherFileName", g.VoucherFileName);
    g.VoucherFileName = expandDateTokens(g.VoucherFileName, GetNow());
    read("EDIFileName", g.EDIFileName);
    read("XMLDayEnd", g.XMLDayEnd);
    read("XMLPrefix", g.XMLPrefix);
    read("XMLCommand", g.XMLCommand);
    read("ReceiptReportFileName", g.ReceiptReportFileName);
    if (isBlanks(g.ReceiptReportFileName))
        g.ReceiptReportFileName = QStringLiteral("receipt.rpt");
    read("ReceiptReportFileName2", g.ReceiptReportFileName2);
    if (isBlanks(g.ReceiptReportFileName2))
        g.ReceiptReportFileName2 = QStringLiteral("receipt.rpt");
    read("HotelReceiptReportFileName", g.HotelReceiptReportFileName);
    read("QuoteReportFileName", g.QuoteReportFileName);
    read("GoodsReceivedReportFileName", g.GoodsReceivedReportFileName);
    read("QuotelistReportFileName", g.QuotelistReportFileName);
    read("PricelistReportFileName", g.PricelistReportFileName);
    read("LabelsReportFileName", g.LabelsReportFileName);
    read("StockReportFileName", g.StockReportFileName);
    read("SalesReportFileName", g.SalesReportFileName);
    read("DayEndReportFileName", g.DayEndReportFileName);
    read("UpdateProducts", g.UpdateProducts);
    read("UpdateCustomers", g.UpdateCustomers);
    read("ColumnFlags", g.ColumnFlags);
    read("PointID", g.PointID);
    g.PointID = tillIdentifierRule(g.PointID);
    read("SubProducts", g.SubProducts);
    read("XMLFileNameForProducts", g.XMLFileNameForProducts);
    read("XMLFileNameForPriceMatrix", g.XMLFileNameForPriceMatrix);
    read("XMLFileNameForCustomers", g.XMLFileNameForCustomers);
    read("XMLFileNameForSelBuy", g.XMLFileNameForSelBuy);
    read("AccountingSystem", g.AccountingSystem);
    read("Portsettings", g.Portsettings);
    read("SpecialVersion", g.SpecialVersion);
    read("SAPServer", g.SAPServer);
    read("SAPCompanyDatabase", g.SAPCompanyDatabase);
    read("SAPUserName", g.SAPUserName);
    read("SAPPassword", g.SAPPassword);
    read("SAPUseTrusted", g.SAPUseTrusted);
    read("SAPDBUser", g.SAPDBUser);
    read("SAPDBPassword", g.SAPDBPassword);
    read("SAPOrders", g.SAPOrders);
    read("Online", g.Online);
    g.IsOnline = onlineRule(g.Online);
    read("Overwrite", g.Overwrite);
    g.Overwrite = switchRule(g.Overwrite);
    read("OrdersFromVisma", g.OrdersFromVisma);
    g.OrdersFromVisma = switchRule(g.OrdersFromVisma);
    QString bypass;
    read("SelBuyBypassNo", bypass);
    g.SelBuyBypassNo = selBuyBypassRule(bypass);
    read("BAXITimeout", g.BAXITimeout);
    read("CardTerminal", g.CardTerminal);
    read("ScanPrefix", g.ScanPrefix);
    read("ScanSuffix", g.ScanSuffix);
    QString accountingTimeout;
    read("AccountingQueryTimeout", accountingTimeout);
    g.AccountingQueryTimeout = accountingQueryTimeoutRule(accountingTimeout);
    // Returned only after the members are filled; start() ends the program when the text is not
    // empty.
    return ini.Unreadable();
}

void SetAccountingFlags()
{
    // The whole name must match, in upper or lower case; with another name both flags are false.
    // UseSAP decides column types in the upgrade, so it must be set before that.
    GlobalState &g = gs();
    const QString upper = g.AccountingSystem.toUpper();
    g.UseSAP = upper == QLatin1String("SAP");
    g.UseGlobal = upper == QLatin1String("GLOBAL");
}

QString LocateSettingsFile(const QString &programFolder)
{
    const QString atRoot = findFileIgnoringCase(driveRootFolder(), QStringLiteral("BrastelPOS.ini"));
    if (!atRoot.isEmpty())
        return atRoot;
    // The path is returned without a check that the file exists.
    return joinPath(programFolder, QStringLiteral("BrastelPOS.ini"));
}

} // namespace br
