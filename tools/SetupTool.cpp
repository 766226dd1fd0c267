// brastelpos-setup: prepares a data folder for the till.
//
//   brastelpos-setup --create-sample [--group <group>] <folder>
//
// Creates the folder when needed, a settings file BrastelPOS.ini whose
// Datapath names the folder (with the day-end's files and the report files,
// and CardTerminal naming the simulator), the simulator's settings file
// baxi.ini with every key set, and a new database BrastelPOS.mdb at the
// current schema holding the register of a small sample shop (see
// fillSampleRegister). A file that is already there is left as it is.
//
//   brastelpos-setup --create-empty [--group <group>] [--first-customer <number>]
//                    [--point-id <name>] [--settings <folder>] <folder>
//
// The same folder for a shop of one's own: the settings file without the
// card-terminal simulator, and a database with the settings row and the
// standard tax codes of Norwegian VAT (see fillEmptyRegister), nothing else:
// the shop imports its own products, customers, prices and salespeople.
//
// --point-id gives the till's name (PointID, "Kasse 1" when not given):
// each till that shares a data folder needs one of its own, and the till
// refuses to start while another running till holds its name there.
// --settings puts the settings file in a folder of its own instead of the
// data folder, for a further till on a shared data folder (start that till
// with BRASTELPOS_ROOT naming the folder); its Datapath names the data
// folder, whose database is made or kept as always.
//
// --first-customer gives the number of the first customer made at this till
// (Options.NextCustomerNo) in a new database. Each till with a register of
// its own makes its customers from its own counter, so the tills of one
// shop that feed one day-end server each need a range of their own (20000
// on till 1, 30000 on till 2, say); 0 makes no customers at this till. A
// database that is there keeps its counter.
//
// The folder is closed to other users: a new one is made 0700. With a group
// it is shared with that group instead: it takes the group and the mode
// 2770 (the set-group-id bit makes the programs' files in it 0660, see
// FileModes.h), whether it is new or not. An existing folder is otherwise
// left as it is, with a warning when other users can enter it.
//
//   brastelpos-setup --set-password administrator|superuser <folder>
//
// Sets the password of the role in the database BrastelPOS.mdb of the
// folder, as the shop's administrator does on the machine when the
// passwords of a database moved from an older till must be set again. The
// new password is read from standard input: typed twice, unseen, at a
// terminal; one line otherwise. The administrator's may not be blank; a
// blank superuser password removes it.
//
//   brastelpos-setup --create-sample-company <server> <user> [<database user>] <file>
//
// Makes a simulated accounting company for the day-end server's SAP road:
// a new company database (the file must not exist) that answers to the
// server name, holding the sample shop's company (SampleShop.h: its chart of
// accounts, price lists, its customers as partners and its products as
// items), the company user and, when named, a database login for logons
// that are not trusted. The passwords are read from standard input as above
// (the user's first, then the database login's) and stored as salted hashes.

#include "sales/Codes.h"
#include "erp/CompanyStore.h"
#include "base/Password.h"
#include "db/Database.h"
#include "core/Login.h"
#include "base/INIClass.h"
#include "core/NewDatabase.h"
#include "base/ReplaceFile.h"
#include "base/FileFailure.h"
#include "SampleShop.h"
#include "SetupTool.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using br::code;
using br::ExportStatusCode;
using br::Value;
namespace sample = br::sample;

void say(const QString &text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
}

int fail(const QString &text)
{
    std::fprintf(stderr, "brastelpos-setup: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// EAN-13 from its first twelve digits.
QString ean13(const QString &twelve)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelve.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return twelve + QString::number((10 - sum % 10) % 10);
}

void insert(br::Database &db, const char *table, const QStringList &columns, const std::vector<Value> &values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(QLatin1String(table), columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
               values, br::dbFailOnError);
}

// A new shop starts with the entry line emptied after each line: a price,
// quantity or discount set by hand for one line then never goes on to the
// next product. A shop that wants it to clears "Linjen skal nullstilles
// etter registrering" in the settings.
void startWithAFreshLine(br::Database &db)
{
    db.Execute(QStringLiteral("UPDATE Options SET AutoNewLine = -1"), br::dbFailOnError);
}

// The sample shop: a small Norwegian shop selling food (15 % VAT) and
// household and office goods (25 %), whose accounts follow the Norwegian
// standard chart of accounts (NS 4102). Its products and customers are those
// of the sample company (SampleShop.h). The README lists what a real shop
// changes.
void fillSampleRegister(br::Database &db)
{
    const auto T = [](const char *s) { return Value(QString::fromUtf8(s)); };
    db.BeginTrans();

    // The standard tax codes of Norwegian VAT, which the accounting system
    // posts to its output VAT accounts (2700-series).
    const QStringList taxColumns{"TaxCode", "Description", "Rate"};
    insert(db, "Tax", taxColumns, {Value(3), T("Utgående mva, høy sats"), Value(25.0)});
    insert(db, "Tax", taxColumns, {Value(31), T("Utgående mva, middels sats"), Value(15.0)});

    const QStringList productColumns{"ID", "BarCode", "Description", "Price", "CostPrice", "VATCode", "DefaultQty",
                                     "Factor", "StockStatus", "StockBalance", "ProdPrGr", "UseSN", "ExcDisc",
                                     "SalesAccount", "Status"};
    // Bar codes in the shop's own range (prefix 20, free for use within a
    // shop), made from the product number.
    for (const sample::Product &p : sample::products()) {
        insert(db, "Products", productColumns,
               {T(p.id), Value(ean13(QStringLiteral("20000000") + QString::fromLatin1(p.id))), T(p.description),
                Value(p.price), Value(p.cost), Value(sample::taxCodeOf(p)), Value(1.0), Value(1.0), Value(0),
                Value(24.0), Value(p.group), Value(0), Value(0), Value(sample::salesAccountOf(p)),
                Value(code(ExportStatusCode::InStep))});
    }

    const QStringList customerColumns{"ID",    "Name",     "Address1", "PostalCode", "PostalAddress",
                                      "Phone", "CustPrGr", "Discount", "CrSusp",     "Status"};
    for (const sample::Customer &c : sample::customers()) {
        insert(db, "Customers", customerColumns,
               {Value(c.id), T(c.name), T(c.address), T(c.postalCode), T(c.postalAddress), T(c.phone),
                Value(c.priceGroup), Value(0.0), Value(0), Value(code(ExportStatusCode::InStep))});
    }
    // A sale names the cash customer unless the operator names another, so
    // that the accounting system gets each cash sale on a partner it holds.
    // Products the till makes or changes reach the company's price lists.
    db.Execute(QStringLiteral("UPDATE Options SET DefaultCustomerID = ?, SAPSalesPriceList = ?, SAPCostPriceList = ?"),
               {Value(QString::number(sample::CashCustomer)), Value(sample::SalesPriceList),
                Value(sample::CostPriceList)},
               br::dbFailOnError);

    // The office customer gets 10 % on office supplies (product group 2).
    // Selectors that do not apply hold 0, which matches every value.
    insert(db, "PriceMatrix", {"ProdNo", "CustNo", "CustPrGr", "CustPrG2", "ProdPrGr", "ProdPrG2", "R1", "R2", "R3",
                               "R4", "R5", "R6", "FrDt", "ToDt", "SalePr", "SaleDcP", "Fixed", "Status"},
           {T(""), Value(10001), Value(0), Value(0), Value(2), Value(0), Value(0), Value(0), Value(0), Value(0),
            Value(0), Value(0), Value(0), Value(0), Value(0.0), Value(10.0), Value(0),
            Value(code(ExportStatusCode::InStep))});

    insert(db, "SelBuy", {"ID", "Name"}, {Value(1), T("Kasserer 1")});

    db.Execute(QStringLiteral("UPDATE Options SET NextReceiptNo = 1, NextCustomerNo = 10003, DefaultVATCode = '3', "
                              "DefaultVATRate = 25, TopText1 = ?, TopText2 = ?, TopText3 = ?, TotalText1 = ?, "
                              "TotalText2 = ?"),
               {T("Eksempelbutikken"), T("Storgata 1, 0155 Oslo"), T("Org.nr. 999 999 999 MVA"),
                T("Takk for handelen!"), T("Åpent hverdager 9–18, lørdag 10–16")},
               br::dbFailOnError);
    // Every tender of a Norwegian shop can be tried: the card terminal (its
    // simulator), the named card keys (Visa, Mastercard, Diners and Amex are
    // the keys a terminal's answer names) and the IOU key. No euro or dollar
    // rate: totals are rounded to whole kroner (below), which foreign cash
    // cannot be combined with.
    db.Execute(QStringLiteral("UPDATE Options SET BAXI = -1, RateEUR = 0, RateUSD = 0, Card1Name = ?, "
                              "Card2Name = ?, Card3Name = ?, Card4Name = ?, Card5Name = ?, IOUName = ?"),
               {T("Gavekort"), T("Visa"), T("Mastercard"), T("Diners"), T("Amex"), T("Tilgodelapp")},
               br::dbFailOnError);
    // The accounts the day-end posts to (NS 4102): cash 1900, every card
    // through the card clearing account 1940 until the acquirer pays it into
    // the bank, gift cards and IOU notes as prepayments from customers 2900,
    // sales without an account of their own 3000, rounding 7740, cost of
    // goods from stock 1460 to 4300, cash differences 7790 and the interim
    // account of cash sales to the customer ledger 2990. Customers post to
    // their own ledger numbers (10001 ...). Keys 6 and 7 have no name, so no
    // sale can use them.
    db.Execute(QStringLiteral("UPDATE Options SET CashAccount = 1900, BankAccount = '1940', Card1Account = 2900, "
                              "Card2Account = 1940, Card3Account = 1940, Card4Account = 1940, Card5Account = 1940, "
                              "IOUAccount = 2900, SalesAccount = 3000, Long1 = 7740, CostAccounting = -1, "
                              "DebitCostAccount = 4300, CreditCostAccount = 1460, DifferenceAccount = 7790, "
                              "DetailedCustomerTransactionsAccount = 2990, DeptNo = '1', VoTp = 88"),
               br::dbFailOnError);
    // Stock is kept (stock number 1), totals are rounded to whole kroner, and
    // receipts go to the receipt printer of the print system (a raw queue),
    // which opens the cash drawer at the close of a sale.
    db.Execute(QStringLiteral("UPDATE Options SET StockNo = 1, RoundOff = 3, RoundOffPrice = 0, Epson = -1, "
                              "MetoPrinterSetup = 0, MetoDrawerSetup = 0, MetoDisplaySetup = 0, ReceiptCopies = 1"),
               br::dbFailOnError);
    startWithAFreshLine(db);
    db.CommitTrans();
}

// The standard tax codes of Norwegian VAT on sales, under the numbers the
// accounting systems use for them, with the rate that applies to each. A
// till whose tax codes do not come over the connection to its accounting
// system (Fil -> Avgiftskoder) has them from the start; the master-data
// import over the connection replaces them.
void insertStandardTaxCodes(br::Database &db)
{
    struct TaxCode
    {
        int code;
        const char *description;
        double rate;
    };
    static const TaxCode codes[] = {
        {3, "Utgående mva, høy sats", 25.0},
        {31, "Utgående mva, middels sats", 15.0},
        {33, "Utgående mva, lav sats", 12.0},
        {5, "Innenlands omsetning fritatt for mva (nullsats)", 0.0},
        {6, "Omsetning utenfor mva-loven", 0.0},
    };
    for (const TaxCode &t : codes)
        insert(db, "Tax", {"TaxCode", "Description", "Rate"},
               {Value(t.code), Value(QString::fromUtf8(t.description)), Value(t.rate)});
}

// A shop of one's own before its first import: the settings row as a new
// database has it, its default tax code the high rate, the entry line
// emptied after each line, and the standard tax codes. No products, customers, price rules or salespeople, no default
// customer, no accounts and no receipt texts: those are the shop's own (the
// README's road "Your own shop" names each).
void fillEmptyRegister(br::Database &db)
{
    db.BeginTrans();
    insertStandardTaxCodes(db);
    db.Execute(QStringLiteral("UPDATE Options SET DefaultVATCode = '3', DefaultVATRate = 25"), br::dbFailOnError);
    startWithAFreshLine(db);
    db.CommitTrans();
}

enum class Register { Sample, Empty };

// What an earlier run stopped by the disk or a kill left of the database it
// was making: the work file beside the database, with its log, and the
// hidden files the new database is built in before it gets that name.
void removeLeftovers(const QString &path)
{
    const QString work = path + QStringLiteral(".new");
    const QFileInfo info(work);
    const QDir folder = info.absoluteDir();
    QStringList files;
    for (const char *suffix : {"", "-wal", "-shm", "-journal", "-lock"})
        files << info.fileName() + QLatin1String(suffix);
    files += folder.entryList({QStringLiteral(".%1.*.new*").arg(info.fileName())},
                              QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files)
        QFile::remove(folder.filePath(name));
}

// The database is made and filled beside its place and moved in when whole.
bool createDatabase(const QString &path, Register kind, std::optional<qint64> firstCustomer, QString *error)
{
    const QString work = path + QStringLiteral(".new");
    removeLeftovers(path);
    try {
        br::CreateNewDatabase(work);
        br::Database db;
        db.open(work);
        if (kind == Register::Sample)
            fillSampleRegister(db);
        else
            fillEmptyRegister(db);
        if (firstCustomer)
            db.Execute(QStringLiteral("UPDATE Options SET NextCustomerNo = ?"), {Value(*firstCustomer)},
                       br::dbFailOnError);
        db.Close();
        br::Database::settleClosedFile(work, QStringLiteral("Den nye databasen"));
    } catch (const br::DbError &e) {
        removeLeftovers(path);
        *error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        return false;
    }
    br::ReplaceFailure failure;
    if (!br::replaceFileWith(work, path, &failure, br::ReplaceMode::KeepExisting)) {
        removeLeftovers(path);
        const br::DbError e = br::fileDbError(
            QStringLiteral("Kunne ikke flytte den nye databasen til '%1'").arg(QDir::toNativeSeparators(path)),
            failure.code, failure.text);
        *error = QString::number(e.number()) + QStringLiteral(" - ") + e.description();
        return false;
    }
    return true;
}

bool createSettings(const QString &folder, const QString &path, Register kind, const QString &pointID, QString *error)
{
    const QString work = path + QStringLiteral(".new");
    QFile::remove(work);
    br::removeLeftoverWorkFiles(work);
    br::INIClass ini;
    ini.setFileName(work);
    const QString section = QStringLiteral("General");
    std::vector<std::pair<const char *, QString>> values = {
        {"Datapath", folder},
        {"Company", kind == Register::Sample ? QStringLiteral("Eksempelbutikken") : QStringLiteral("Min butikk")},
        {"PointID", pointID},
        {"ColumnFlags", QStringLiteral("000000")},
        // The day-end's files for the accounting system, in the data folder.
        {"VoucherFileName", QDir(folder).filePath(QStringLiteral("bilag.txt"))},
        {"EDIFileName", QDir(folder).filePath(QStringLiteral("ordre.edi"))},
        // Report files the till ships (pos/reports), looked for beside the program.
        {"ReceiptReportFileName", QStringLiteral("receipt.rpt")},
        {"ReceiptReportFileName2", QStringLiteral("receipt2.rpt")},
        {"QuoteReportFileName", QStringLiteral("tilbud.rpt")},
        {"GoodsReceivedReportFileName", QStringLiteral("varemottak.rpt")},
        {"DayEndReportFileName", QStringLiteral("dayend.rpt")},
    };
    // The sample register has the card terminal on; here it is simulated.
    if (kind == Register::Sample) {
        values.push_back({"CardTerminal", QStringLiteral("Simulator")});
        values.push_back({"BAXITimeout", QStringLiteral("120")});
    }
    for (const auto &[key, value] : values) {
        if (!ini.WriteValue(section, QString::fromLatin1(key), value)) {
            QFile::remove(work);
            br::removeLeftoverWorkFiles(work);
            *error = br::fileFailureText(
                QStringLiteral("Kunne ikke skrive innstillingsfilen '%1'").arg(QDir::toNativeSeparators(path)),
                ini.LastErrorCode(), ini.LastErrorDescription());
            return false;
        }
    }
    br::ReplaceFailure failure;
    if (!br::replaceFileWith(work, path, &failure, br::ReplaceMode::KeepExisting)) {
        QFile::remove(work);
        *error = br::fileFailureText(
            QStringLiteral("Kunne ikke flytte den nye innstillingsfilen til '%1'").arg(QDir::toNativeSeparators(path)),
            failure.code, failure.text);
        return false;
    }
    return true;
}

// Makes the folder (the data folder, or a further till's settings folder:
// `kind` as the output names it) closed to other users, or shared with
// `group` (set-group-id, so that the programs' files in it are the group's
// too).
bool prepareFolder(const QString &path, const QString &group, const QString &kind, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    gid_t gid = gid_t(-1);
    if (!group.isEmpty()) {
        const struct group *g = ::getgrnam(group.toLocal8Bit().constData());
        if (!g) {
            *error = QStringLiteral("folder %1: there is no group %2").arg(path, group);
            return false;
        }
        gid = g->gr_gid;
    }
    const auto systemError = [&](const char *what) {
        *error = br::fileFailureText(QStringLiteral("folder %1: %2").arg(path, QLatin1String(what)), errno);
        return false;
    };
    struct stat st;
    const bool existed = ::stat(name.constData(), &st) == 0;
    if (existed && !S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("folder %1: it is not a folder").arg(path);
        return false;
    }
    if (!existed) {
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent))
            return systemError("could not create the folder above it");
        if (::mkdir(name.constData(), 0700) != 0)
            return systemError("could not create it");
    }
    // The group first: a change of group takes the set-group-id bit away.
    if (gid != gid_t(-1) && ::chown(name.constData(), uid_t(-1), gid) != 0)
        return systemError("could not give it the group");
    if ((!existed || gid != gid_t(-1)) && ::chmod(name.constData(), gid != gid_t(-1) ? 02770 : 0700) != 0)
        return systemError("could not set its mode");

    if (gid != gid_t(-1))
        say(QStringLiteral("%1 %2, shared with the group %3: %4")
                .arg(kind, existed ? QStringLiteral("kept") : QStringLiteral("created"), group, path));
    else if (!existed)
        say(QStringLiteral("%1 created: %2").arg(kind, path));
    else if (st.st_mode & 0007)
        say(QStringLiteral("%1 kept: %2. Other users can enter it (mode %3); chmod 700 closes it.")
                .arg(kind, path, QString::number(st.st_mode & 07777, 8)));
    else
        say(QStringLiteral("%1 kept: %2").arg(kind, path));
    return true;
}

// The simulator's answers, for the shop to change while trying payments.
bool createSimulatorSettings(const QString &path, QString *error)
{
    const char *text = "; The card-terminal simulator of this till (CardTerminal=Simulator in BrastelPOS.ini).\r\n"
                       "; It reads this file at every payment.\r\n"
                       "[Simulator]\r\n"
                       "; Approved, Declined, NotPaymentCard, or None (the terminal never answers)\r\n"
                       "Answer=Approved\r\n"
                       "; card issuer of an approval: 3 Visa, 4 Eurocard, 5 American Express,\r\n"
                       "; 6 Diners Club, 14 Maestro, 1 Norwegian bank card, ...\r\n"
                       "Issuer=3\r\n"
                       "; 1: the customer must sign the receipt\r\n"
                       "Signature=0\r\n"
                       "; reference of an approval; empty: a running number\r\n"
                       "Reference=\r\n"
                       "; seconds from opening to \"ready\", from the amount to the answer, and\r\n"
                       "; from a cancel to its report\r\n"
                       "ReadyDelay=1\r\n"
                       "AnswerDelay=3\r\n"
                       "CancelDelay=0.5\r\n"
                       "; not 1: the module does not open\r\n"
                       "Open=1\r\n"
                       "; 0: the terminal ignores a cancel\r\n"
                       "AnswerCancel=1\r\n"
                       "; a terminal error number shown once while the card is read (0: none)\r\n"
                       "Error=0\r\n"
                       "; the terminal's serial port\r\n"
                       "CommPort=3\r\n";
    br::ReplaceFailure failure;
    if (!br::replaceFile(path, QByteArray(text), &failure, br::ReplaceMode::KeepExisting)) {
        *error = br::fileFailureText(QStringLiteral("Kunne ikke skrive filen '%1'").arg(QDir::toNativeSeparators(path)),
                                     failure.code, failure.text);
        return false;
    }
    return true;
}

// One line of standard input; at a terminal the prompt is shown and what is
// typed is not. Nothing when the input has ended.
std::optional<QString> readSecretLine(const char *prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = bool(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!got)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line);
}

int setPassword(const QString &role, const QString &folder)
{
    const bool administrator = role == QLatin1String("administrator");
    if (!administrator && role != QLatin1String("superuser"))
        return fail(QStringLiteral("the role is administrator or superuser, not '%1'").arg(role));
    const QString database = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    if (!QFileInfo::exists(database))
        return fail(QStringLiteral("there is no database %1").arg(database));

    const auto password = readSecretLine("New password: ");
    if (!password)
        return fail(QStringLiteral("no password was given"));
    if (::isatty(STDIN_FILENO)) {
        const auto again = readSecretLine("The same again: ");
        if (!again || *again != *password)
            return fail(QStringLiteral("the two passwords were not the same; nothing was changed"));
    }
    if (administrator && password->trimmed().isEmpty())
        return fail(QStringLiteral("the administrator's password cannot be blank; nothing was changed"));

    // The till may be running: this is an ordinary change, shared with it.
    try {
        br::Database db;
        db.open(database);
        const QString column = administrator ? QStringLiteral("AdministratorPWD") : QStringLiteral("SuperuserPWD");
        if (db.Execute(QStringLiteral("UPDATE Options SET %1 = ?").arg(column), {Value(br::EncodePassword(*password))},
                       br::dbFailOnError)
            == 0)
            return fail(QStringLiteral("the database %1 has no settings row; start the till on it once first").arg(database));
    } catch (const br::DbError &e) {
        return fail(QStringLiteral("database %1: %2 - %3").arg(database).arg(e.number()).arg(e.description()));
    }
    say(password->trimmed().isEmpty() ? QStringLiteral("The %1 password is removed.").arg(role)
                                      : QStringLiteral("The %1 password is set.").arg(role));
    return 0;
}

int createSampleCompany(const QStringList &args)
{
    const QString server = args[0];
    const QString user = args[1];
    const QString dbUser = args.size() == 4 ? args[2] : QString();
    const QString file = QFileInfo(args.last()).absoluteFilePath();
    if (QFileInfo::exists(file))
        return fail(QStringLiteral("%1 exists already; a sample company is made in a new file").arg(file));
    const auto password = readSecretLine("Password of the company user: ");
    if (!password || password->trimmed().isEmpty())
        return fail(QStringLiteral("the company user needs a password"));
    std::optional<QString> dbPassword;
    if (!dbUser.isEmpty()) {
        dbPassword = readSecretLine("Password of the database login: ");
        if (!dbPassword || dbPassword->trimmed().isEmpty())
            return fail(QStringLiteral("the database login needs a password"));
    }
    try {
        br::erp::createCompanyDatabase(file, {server, QStringLiteral("Eksempelbutikken AS"),
                                              QString::fromLatin1(sample::ReceivableAccount)});
        br::Database db;
        db.open(file);
        sample::fillCompany(db);
        br::erp::addUser(db, user, br::EncodePassword(*password));
        if (dbPassword)
            br::erp::addDatabaseLogin(db, dbUser, br::EncodePassword(*dbPassword));
        db.Close();
    } catch (const br::DbError &e) {
        QFile::remove(file);
        return fail(QStringLiteral("company %1: %2 - %3").arg(file).arg(e.number()).arg(e.description()));
    }
    say(QStringLiteral("Sample company created: %1 (server %2, user %3)").arg(file, server, user));
    return 0;
}

} // namespace

int br::runSetupTool(QStringList args)
{
    if (args.size() == 3 && args[0] == QLatin1String("--set-password"))
        return setPassword(args[1], args[2]);
    if ((args.size() == 4 || args.size() == 5) && args[0] == QLatin1String("--create-sample-company"))
        return createSampleCompany(args.mid(1));
    const bool empty = !args.isEmpty() && args[0] == QLatin1String("--create-empty");
    const bool sample = !args.isEmpty() && args[0] == QLatin1String("--create-sample");
    QString group;
    std::optional<qint64> firstCustomer;
    QString pointID = QStringLiteral("Kasse 1");
    bool pointGiven = false;
    QString settingsFolder;
    const bool options = sample || empty;
    while (options && args.size() >= 4) {
        if (args[1] == QLatin1String("--group")) {
            group = args[2];
        } else if (args[1] == QLatin1String("--first-customer")) {
            bool ok = false;
            const qint64 n = args[2].toLongLong(&ok);
            // The counter is a 32-bit whole number that the next customer moves on.
            if (!ok || n < 0 || n > 2147483646)
                return fail(QStringLiteral("--first-customer takes a whole number from 0 to 2147483646, not '%1'")
                                .arg(args[2]));
            firstCustomer = n;
        } else if (args[1] == QLatin1String("--point-id")) {
            // Stored with each sale (Sales.PointID, 20 characters).
            pointID = args[2].trimmed();
            pointGiven = true;
            const bool control = std::any_of(pointID.begin(), pointID.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
            if (pointID.isEmpty() || pointID.size() > 20 || control)
                return fail(QStringLiteral("--point-id takes the till's name, 1 to 20 characters, not '%1'").arg(args[2]));
        } else if (args[1] == QLatin1String("--settings")) {
            settingsFolder = args[2];
        } else {
            break;
        }
        args.remove(1, 2);
    }
    if (args.size() != 2 || !(sample || empty))
        return fail(QStringLiteral("usage: brastelpos-setup --create-sample [--group <group>] [--first-customer <number>] "
                                   "[--point-id <name>] [--settings <folder>] <data folder>\n"
                                   "       brastelpos-setup --create-empty [--group <group>] [--first-customer <number>] "
                                   "[--point-id <name>] [--settings <folder>] <data folder>\n"
                                   "       brastelpos-setup --set-password administrator|superuser <data folder>\n"
                                   "       brastelpos-setup --create-sample-company <server> <user> [<database user>] <file>"));
    const Register kind = sample ? Register::Sample : Register::Empty;

    const QDir dir(args[1]);
    const QString folder = dir.absolutePath();
    QString error;
    if (!prepareFolder(folder, group, QStringLiteral("Data folder"), &error))
        return fail(error);

    // The settings file goes to the data folder, or, for a further till on a
    // shared data folder, to a folder of that till's own (the folder its
    // program finds its settings in).
    const QDir settingsDir(settingsFolder.isEmpty() ? folder : QDir(settingsFolder).absolutePath());
    if (!settingsFolder.isEmpty() && !prepareFolder(settingsDir.absolutePath(), group, QStringLiteral("Settings folder"), &error))
        return fail(error);

    // What an earlier run stopped by the disk or a kill left beside the
    // files goes first, whether those files are there or not.
    const QString settings = settingsDir.filePath(QStringLiteral("BrastelPOS.ini"));
    QFile::remove(settings + QStringLiteral(".new"));
    br::removeLeftoverWorkFiles(settings + QStringLiteral(".new"));
    br::removeLeftoverWorkFiles(settings);
    br::removeLeftoverWorkFiles(dir.filePath(QStringLiteral("baxi.ini")));
    removeLeftovers(dir.filePath(QStringLiteral("BrastelPOS.mdb")));
    if (QFileInfo::exists(settings)) {
        br::INIClass kept;
        kept.setFileName(settings);
        QString keptPoint;
        kept.ReadValue(QStringLiteral("General"), QStringLiteral("PointID"), keptPoint);
        say(QStringLiteral("Settings file kept: %1 (till '%2')").arg(settings, keptPoint.trimmed()));
        if (pointGiven && keptPoint.trimmed() != pointID)
            say(QStringLiteral("Its till name (PointID) is kept; a further till on this data folder takes a "
                               "settings file of its own: --settings <folder> --point-id <name>."));
    } else {
        if (!createSettings(folder, settings, kind, pointID, &error))
            return fail(error);
        say(QStringLiteral("Settings file created: %1 (till '%2')").arg(settings, pointID));
    }

    if (kind == Register::Sample) {
        const QString simulator = dir.filePath(QStringLiteral("baxi.ini"));
        if (QFileInfo::exists(simulator)) {
            say(QStringLiteral("Card-terminal simulator settings kept: %1").arg(simulator));
        } else {
            if (!createSimulatorSettings(simulator, &error))
                return fail(error);
            say(QStringLiteral("Card-terminal simulator settings created: %1").arg(simulator));
        }
    }

    const QString database = dir.filePath(QStringLiteral("BrastelPOS.mdb"));
    if (QFileInfo::exists(database)) {
        say(QStringLiteral("Database kept: %1").arg(database));
        if (firstCustomer)
            say(QStringLiteral("Its next customer number is kept; change it in the settings window "
                               "('Neste kundenr.') if another till uses it."));
    } else {
        if (!createDatabase(database, kind, firstCustomer, &error))
            return fail(error);
        say(kind == Register::Sample
                ? QStringLiteral("Database with a sample register created: %1").arg(database)
                : QStringLiteral("Database with an empty register (the standard tax codes only) created: %1")
                      .arg(database));
        if (firstCustomer)
            say(*firstCustomer > 0
                    ? QStringLiteral("The first customer made at this till gets number %1.").arg(*firstCustomer)
                    : QStringLiteral("No customers are made at this till."));
    }
    return 0;
}
