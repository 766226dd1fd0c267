#include "db/Database.h"
#include "base/EndProgram.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/INIClass.h"
#include "core/NewDatabase.h"
#include "ScriptedPrompt.h"
#include "core/Startup.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace br {
namespace {

using test::T;

// The whole start with the program's own routines, on a data folder whose
// database a test prepares; the operator prompt is a script.
class TillStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid() && program.isValid() && data.isValid());
        bindTillRoutines();
        resetGlobalState();
        resetFrmMain();
        previousEnd = setEndProgramHandler(throwProgramEnded);
        previousRoot = qgetenv("BRASTELPOS_ROOT");
        qputenv("BRASTELPOS_ROOT", root.path().toLocal8Bit());
        previousFolder = QDir::currentPath();
        INIClass ini;
        ini.setFileName(QDir(program.path()).filePath(T("BrastelPOS.ini")));
        ASSERT_TRUE(ini.WriteValue(T("General"), T("Datapath"), data.path()));
    }

    void TearDown() override
    {
        resetFrmMain();
        resetGlobalState();
        setEndProgramHandler(previousEnd);
        qputenv("BRASTELPOS_ROOT", previousRoot);
        QDir::setCurrent(previousFolder);
    }

    QString database() const { return data.filePath(T("BrastelPOS.mdb")); }

    struct Outcome
    {
        std::optional<int> status; // nullopt: the main window is up
        std::string standardError;
    };

    Outcome start(const QString &commandLine)
    {
        Outcome out;
        ScopedPrompt scope(script);
        testing::internal::CaptureStderr();
        try {
            Main(commandLine, program.path());
        } catch (const ProgramEnded &e) {
            out.status = e.exitCode;
        }
        out.standardError = testing::internal::GetCapturedStderr();
        return out;
    }

    QTemporaryDir root, program, data;
    ScriptedPrompt script;
    EndProgramHandler previousEnd = nullptr;
    QByteArray previousRoot;
    QString previousFolder;
};

// Garbage over the pages of a table filled last: the schema and the eight
// tables still open, the file is damaged.
void damage(const QString &path)
{
    {
        Database db;
        db.open(path);
        TableSpec junk;
        junk.name = T("Junk");
        ColumnSpec text;
        text.name = T("Text");
        text.size = 255;
        junk.columns = {text};
        db.CreateTable(junk);
        db.BeginTrans();
        for (int i = 0; i < 800; ++i)
            db.Execute(T("INSERT INTO Junk (Text) VALUES (?)"), {Value(QString(200, QChar(u'a' + i % 26)))}, dbFailOnError);
        db.CommitTrans();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() - 20 * 4096);
    f.write(QByteArray(20 * 4096, '\x5a'));
}

struct JobCase
{
    const char *name;
    const char *commandLine;
    const char *database; // good, empty (cannot be opened), damaged, without Options
    int status;
    std::vector<const char *> onStandardError;
};

class CommandLineJob : public TillStart, public ::testing::WithParamInterface<JobCase>
{
};

// The script holds no answer: a job that asked anything would fail the test.
TEST_P(CommandLineJob, EndsWithItsStatusAndAsksNobody)
{
    const JobCase c = GetParam();
    const std::string state = c.database;
    if (state == "empty") {
        ASSERT_TRUE(test::writeBytes(database(), QByteArray()));
    } else {
        CreateNewDatabase(database());
        if (state == "damaged")
            damage(database());
        if (state == "without Options") {
            Database db;
            db.open(database());
            db.DeleteTable(T("Options"));
        }
    }
    const Outcome out = start(QString::fromLatin1(c.commandLine));
    EXPECT_EQ(out.status, std::optional<int>(c.status)) << out.standardError;
    for (const char *text : c.onStandardError)
        EXPECT_NE(out.standardError.find(text), std::string::npos) << text << "\n" << out.standardError;
    if (c.onStandardError.empty()) {
        EXPECT_EQ(out.standardError, "");
    }
    EXPECT_TRUE(script.asked().empty());
}

const char *const notOurs = "BrastelPOS: 3343 - Filen";
const char *const asked = "Skal programmet avsluttes?";
const char *const nobodyAnswers = "Ingen kan svare på spørsmålet";
// A new database names no accounting system: the product or customer source
// cannot be opened, and the error's question ends the job.
const char *const importFails = "Skal programmet avslutte (data blir ikke lagret)?";

INSTANTIATE_TEST_SUITE_P(
    Jobs, CommandLineJob,
    ::testing::Values(
        JobCase{"RepairGood", "-REPAIR", "good", 0, {}},
        JobCase{"RepairEmpty", "-REPAIR", "empty", 1, {notOurs}},
        JobCase{"RepairDamaged", "-REPAIR", "damaged", 1, {"-REPAIR: Reparasjonen av databasen mislyktes: 3343 - "}},
        JobCase{"RepairWithoutOptions", "-REPAIR", "without Options", 1, {asked, nobodyAnswers}},
        JobCase{"ReindexGood", "-REINDEX", "good", 0, {}},
        JobCase{"ReindexEmpty", "-REINDEX", "empty", 1, {notOurs}},
        JobCase{"ReindexDamaged", "-REINDEX", "damaged", 1, {"-REINDEX: Indeksene er bygget på nytt, men databasen er ikke i orden: 3343 - "}},
        JobCase{"ReindexWithoutOptions", "-REINDEX", "without Options", 1, {asked, nobodyAnswers}},
        JobCase{"ProductsGood", "-PRODIMP", "good", 1, {importFails, nobodyAnswers}},
        JobCase{"ProductsEmpty", "-PRODIMP", "empty", 1, {notOurs}},
        JobCase{"ProductsDamaged", "-PRODIMP", "damaged", 1, {importFails, nobodyAnswers}},
        JobCase{"ProductsWithoutOptions", "-PRODIMP", "without Options", 1, {asked, nobodyAnswers}},
        JobCase{"CustomersGood", "-CUSTIMP", "good", 1, {importFails, nobodyAnswers}},
        JobCase{"CustomersEmpty", "-CUSTIMP", "empty", 1, {notOurs}},
        JobCase{"CustomersWithoutOptions", "-CUSTIMP", "without Options", 1, {asked, nobodyAnswers}}),
    [](const auto &info) { return std::string(info.param.name); });

// A saved recordset in ADO's XML layout with the given columns (all text of
// `width` characters) and rows (each z:row's attributes; a Null value is an
// attribute left out).
QByteArray rowset(const QStringList &columns, const QStringList &rows, int width = 255)
{
    QByteArray xml = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                     "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                     "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
                     "\txmlns:z='#RowsetSchema'>\n"
                     "<s:Schema id='RowsetSchema'>\n"
                     "\t<s:ElementType name='row' content='eltOnly'>\n";
    for (int i = 0; i < columns.size(); ++i)
        xml += QStringLiteral("\t\t<s:AttributeType name='%1' rs:number='%2' rs:nullable='true' rs:writeunknown='true'>\n"
                              "\t\t\t<s:datatype dt:type='string' dt:maxLength='%3'/>\n"
                              "\t\t</s:AttributeType>\n")
                   .arg(columns[i])
                   .arg(i + 1)
                   .arg(width)
                   .toUtf8();
    xml += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
    for (const QString &row : rows)
        xml += "\t<z:row" + row.toUtf8() + "/>\n";
    return xml + "</rs:data>\n</xml>\n";
}

// -CUSTIMP from the export server's files: the job ends with 0 only when it
// told nothing; a row it refuses ends it with 1 and the tables as they were
// (a file of empty rows replaces no register); a value it told and left out
// on the way, with 2.
TEST_F(TillStart, ACustomerImportJobEndsWithAStatusThatSaysWhetherItToldAnError)
{
    const QString customers = data.filePath(T("Customers.xml"));
    const QString salespeople = data.filePath(T("SelBuy.xml"));
    INIClass ini;
    ini.setFileName(QDir(program.path()).filePath(T("BrastelPOS.ini")));
    ASSERT_TRUE(ini.WriteValue(T("General"), T("XMLFileNameForCustomers"), customers));
    ASSERT_TRUE(ini.WriteValue(T("General"), T("XMLFileNameForSelBuy"), salespeople));
    const QString goodCustomers = T(" ID='10000' Name='Kontantkunde'");
    const QString goodSalesperson = T(" EmpNo='1' Nm='Åse'");
    struct Case
    {
        const char *name;
        QStringList customerRows, salespersonRows;
        int status;
        QString told; // on standard error; empty: nothing
        QStringList customers, salespeople;
        int salespersonWidth = 255; // what the file declares for its columns
    };
    const QStringList before{T("10000|Kontantkunde")}, beforeSalespeople{T("7|Gammel")};
    const Case cases[] = {
        {"all well", {goodCustomers, T(" ID='10001' Name='Ny'")}, {goodSalesperson}, 0, QString(),
         {T("10000|Kontantkunde"), T("10001|Ny")}, {T("1|Åse")}},
        {"empty customer rows", QStringList(2000, QString()), {goodSalesperson}, 1,
         T("94 Mangler verdi: kolonnen 'ID' er tom, så raden blir ikke importert til Customers.\nGjelder rad 1 av "
           "2000 i filen '%1'.").arg(customers),
         before, beforeSalespeople},
        {"a salesperson's name too long", {goodCustomers}, {goodSalesperson, T(" EmpNo='2' Nm='%1'").arg(QString(60, u'Å'))},
         2,
         T("3163 Feltet 'Name' er for lite til å ta imot så mye data som du prøvde å legge inn: det har plass til "
           "50 tegn, verdien har 60.\nGjelder rad 2 av 2 (ansattnummer 2) i filen '%1', kolonnen 'Nm'.").arg(salespeople),
         before, {T("1|Åse"), T("2|<null>")}},
        // A real name longer than the file's column: told as that, not as
        // a damaged file, and the salespeople are as they were.
        {"a salesperson's name longer than the file's column", {goodCustomers},
         {goodSalesperson, T(" EmpNo='2' Nm='Kari Nordmann-Fjellheimsen'")}, 1,
         T("3163 Filen '%1' har en verdi som er for lang for feltet sitt: feltet 'Nm' har plass til 20 tegn, men "
           "verdien i rad 2 har 26 tegn. Lag filen på nytt med plass til hele verdien (eller kort ned verdien der den "
           "kommer fra), og prøv igjen.")
             .arg(salespeople),
         before, beforeSalespeople, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetGlobalState();
        resetFrmMain();
        QFile::remove(database());
        CreateNewDatabase(database());
        {
            Database db;
            db.open(database());
            db.Execute(T("UPDATE Options SET SelBuyImportQuery = ?"), {Value(T("SELECT EmpNo, Nm FROM Actor"))});
            db.Execute(T("INSERT INTO Customers (ID, Name) VALUES (10000, 'Kontantkunde')"));
            db.Execute(T("INSERT INTO SelBuy (ID, Name) VALUES (7, 'Gammel')"));
        }
        ASSERT_TRUE(test::writeBytes(customers, rowset({T("ID"), T("Name")}, c.customerRows)));
        ASSERT_TRUE(test::writeBytes(salespeople, rowset({T("EmpNo"), T("Nm")}, c.salespersonRows, c.salespersonWidth)));
        const Outcome out = start(T("-CUSTIMP"));
        EXPECT_EQ(out.status, std::optional<int>(c.status)) << out.standardError;
        // Each line of a message on a line of its own.
        for (const QString &line : c.told.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_NE(out.standardError.find(": " + line.toStdString() + "\n"), std::string::npos) << out.standardError;
        if (c.told.isEmpty()) {
            EXPECT_EQ(out.standardError, "");
        }
        EXPECT_TRUE(script.asked().empty());
        resetGlobalState();
        Database db;
        db.open(database());
        const auto rows = [&](const char *sql) {
            QStringList out;
            auto rs = db.OpenRecordset(QString::fromLatin1(sql), std::vector<Value>{}, dbOpenSnapshot);
            for (; !rs->Eof(); rs->MoveNext())
                out << rs->value(0).toText() + u'|' + (rs->value(1).isNull() ? T("<null>") : rs->value(1).toText());
            return out;
        };
        EXPECT_EQ(rows("SELECT ID, Name FROM Customers ORDER BY ID"), c.customers);
        EXPECT_EQ(rows("SELECT ID, Name FROM SelBuy ORDER BY ID"), c.salespeople);
    }
}

// The price rules and the salespeople are imported only with their query
// set: a job that leaves out a file the settings name says which and why,
// and does not end with 0.
TEST_F(TillStart, AnImportJobThatLeavesOutANamedFileSaysSoAndEndsWithAnError)
{
    const QString products = data.filePath(T("Products.xml"));
    const QString prices = data.filePath(T("PriceMatrix.xml"));
    const QString customers = data.filePath(T("Customers.xml"));
    const QString salespeople = data.filePath(T("SelBuy.xml"));
    INIClass ini;
    ini.setFileName(QDir(program.path()).filePath(T("BrastelPOS.ini")));
    for (const auto &[key, file] : {std::pair{"XMLFileNameForProducts", products}, {"XMLFileNameForPriceMatrix", prices},
                                    {"XMLFileNameForCustomers", customers}, {"XMLFileNameForSelBuy", salespeople}})
        ASSERT_TRUE(ini.WriteValue(T("General"), QString::fromLatin1(key), file));
    ASSERT_TRUE(test::writeBytes(products, rowset({T("ID"), T("Description")}, {T(" ID='1001' Description='Kaffe'")})));
    ASSERT_TRUE(test::writeBytes(prices, rowset({T("ProdNo"), T("CustNo")}, {T(" ProdNo='1001' CustNo='10000'")})));
    ASSERT_TRUE(test::writeBytes(customers, rowset({T("ID"), T("Name")}, {T(" ID='10000' Name='Kontantkunde'")})));
    ASSERT_TRUE(test::writeBytes(salespeople, rowset({T("EmpNo"), T("Nm")}, {T(" EmpNo='1' Nm='Åse'")})));
    CreateNewDatabase(database());

    const Outcome out = start(T("-PRODIMP -CUSTIMP"));

    EXPECT_EQ(out.status, std::optional<int>(2)) << out.standardError;
    for (const QString &told :
         {T("Filen '%1' er ikke importert: spørringen under 'Priser' i innstillingene er tom").arg(prices),
          T("Filen '%1' er ikke importert: spørringen under 'Selgere' i innstillingene er tom").arg(salespeople)})
        EXPECT_NE(out.standardError.find(told.toStdString()), std::string::npos) << out.standardError;
    EXPECT_TRUE(script.asked().empty());
    resetGlobalState();
    EXPECT_EQ(test::rowsIn(database(), T("SELECT ID FROM Products")).size(), 1u);
    EXPECT_EQ(test::rowsIn(database(), T("SELECT ID FROM Customers")).size(), 1u);
    EXPECT_TRUE(test::rowsIn(database(), T("SELECT ProdNo FROM PriceMatrix")).empty());
    EXPECT_TRUE(test::rowsIn(database(), T("SELECT ID FROM SelBuy")).empty());
}

// Answering No to ending the program leaves that table's cursor unopened; the
// start goes on, and whatever uses the cursor then fails with a number the
// failure handler shows, never a crash.
TEST_F(TillStart, EachMissingTableAnsweredNoGoesOnWithoutACrash)
{
    for (const char *table : {"Products", "Customers", "PriceMatrix", "SelBuy", "Sales", "SalesLines", "Options", "Tax"}) {
        SCOPED_TRACE(table);
        resetGlobalState();
        resetFrmMain();
        QFile::remove(database());
        CreateNewDatabase(database());
        {
            Database db;
            db.open(database());
            db.DeleteTable(QString::fromLatin1(table));
        }
        const QString question = T("3078 - Finner ikke tabellen eller spørringen '%1'.").arg(QString::fromLatin1(table));
        // Once at the start and once when the upgrade opens the tables again.
        // The printer checks before the upgrade read Options already.
        const bool mainWindowUsesIt = std::string(table) == "Options";
        script.expectMessage(question, MsgResult::No).withButtons(MsgButtons::YesNo);
        if (!mainWindowUsesIt) {
            script.expectMessage(question, MsgResult::No).withButtons(MsgButtons::YesNo);
            script.expectForm(T("frmListDialog"), [](Form &list) { list.unload(); }).modal();
        }
        if (mainWindowUsesIt) {
            script.expectMessage(T("91 - Objektvariabelen er ikke satt: tabellmarkøren rsOptions er ikke åpen."), MsgResult::OK)
                .withIcon(MsgIcon::Critical);
        } else {
            // The window's look for sales left open (which reads their lines)
            // meets the missing table first.
            if (std::string(table) == "Sales" || std::string(table) == "SalesLines")
                script.expectMessage(T("Salg som ikke ble avsluttet sist, kunne ikke finnes.\n") + question, MsgResult::OK);
            script.expectForm(T("frmMain")).modal(false);
        }
        const Outcome out = start(QString());
        script.verify();
        EXPECT_EQ(out.status, mainWindowUsesIt ? std::optional<int>(1) : std::nullopt);
        if (!mainWindowUsesIt) {
            EXPECT_TRUE(frmMain().isVisible());
        }
    }
}

} // namespace
} // namespace br
