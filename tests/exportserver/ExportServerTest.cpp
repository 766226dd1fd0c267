#include "exportserver/FrmServer.h"
#include "exportserver/MasterDataExport.h"
#include "exportserver/ServerQueries.h"

#include "prompt/Hourglass.h"
#include "ExportServerFolder.h"
#include "KeyReach.h"
#include "ScriptedPrompt.h"

#include <QFile>

#include <gtest/gtest.h>

// The export server's window on a program folder of its own, against the
// accounting test server: what it reads at start, what it exports, and what
// a failure leaves.
namespace br {
namespace {

using test::AccountingServer;
using test::ExportServerFolder;
using test::T;

const QString title = T("brpserver");

// The column names the data files carry (the test server folds unquoted
// names to lower case; the till's import matches them without regard to case).
const QStringList productColumns = {T("ID"), T("BarCode"), T("Description"), T("Price"), T("ProdPrGr"), T("ProdPrG2"),
                                    T("CostPrice"), T("DefaultQty"), T("VATCode"), T("DefaultDiscount"), T("UseSN"),
                                    T("SalesAccount"), T("DebitCostAccount"), T("CreditCostAccount"),
                                    T("StockBalance")};
const QStringList customerColumns = {T("ID"), T("Name"), T("Address1"), T("Address2"), T("PostalCode"),
                                     T("PostalAddress"), T("CustPrGr"), T("Phone"), T("Fax")};

QStringList lower(QStringList names)
{
    for (QString &n : names)
        n = n.toLower();
    return names;
}

// An old data file that a test can tell apart from a new one.
void writeOldFile(const QString &path)
{
    RecordsetField f;
    f.name = T("Old");
    PersistedRecordset rs({f});
    rs.appendRow({T("gammel")});
    rs.Save(path, PersistFormat::ADTG);
}

bool isOldFile(const QString &path)
{
    return test::recordsetRows(PersistedRecordset::open(path)) == QStringList{T("gammel")};
}

TEST(ExportServer, TheBuiltInQueriesAreKeptByteForByte)
{
    const QStringList productLines = {
        T("SELECT Max(Prod.ProdNo) as ID, Max(Prod.EANItmNo) as BarCode, Max(Prod.Descr) as Description, Max(PrDcMat.SalePr) as Price, "),
        T("Max(Prod.ProdPrGr) as ProdPrGr, "),
        T("Max(Prod.ProdPrG2) as ProdPrG2, "),
        T("Max(PrDcMat.CstPr) as CostPrice, Max(1) as DefaultQty, "),
        T("case Max(Prod.ProdGr) "),
        T("\twhen 0 then 3 else Max(TaxAcInf.VatNo) "),
        T("end as VATCode, "),
        T("Max(0) as DefaultDiscount, "),
        T("case Max((Prod.ProcMt & 32768)) "),
        T("\twhen 32768 then 1 else 0 "),
        T("end as UseSN,"),
        T("case Max(Prod.ProdGr) "),
        T("\twhen 0 then 0 else Max(TaxAcInf.ObSaleAc) "),
        T("end as SalesAccount, "),
        T("case Max(Prod.ProdGr) "),
        T("\twhen 0 then 0 else Max(TaxAcInf.DbPrCst) "),
        T("end as DebitCostAccount,"),
        T("case Max(Prod.ProdGr) "),
        T("\twhen 0 then 0 else Max(TaxAcInf.CrPrCst) "),
        T("end as CreditCostAccount,  "),
        T("isnull(Max(StcBal.Bal),0) as StockBalance "),
        T(""),
        T("FROM PrDcMat, Prod, TaxAcInf, StcBal, TxCd, Vat"),
        T("WHERE Prod.ProdNo = PrDcMat.ProdNo "),
        T("AND "),
        T("TaxAcInf.ProdGr = "),
        T("case Prod.ProdGr "),
        T("\twhen 0 then 1 else Prod.ProdGr "),
        T("end "),
        T("AND TaxAcInf.AcSet = 1"),
        T("AND TxCd.TxCdNo = TaxAcInf.VatNo"),
        T("AND Vat.VatNo =* TxCd.VatNo"),
        T("AND StcBal.ProdNo =* Prod.ProdNo "),
        T("AND StcBal.StcNo =*"),
        T("case Prod.NrmStc "),
        T("\twhen 0 then 1 else Prod.NrmStc"),
        T("end "),
        T("GROUP BY Prod.ProdNo"),
    };
    ASSERT_EQ(productLines.size(), 38);
    const QString crlf = T("\r\n");
    const QString expected[] = {
        productLines.join(crlf) + crlf,
        T("SELECT * FROM PrDcMat\r\n"),
        T("select CustNo as ID, Nm as Name, Ad1 as Address1, Ad2 as Address2, PNo as PostalCode, PArea as "
          "PostalAddress, CustPrGr as CustPrGr, Phone as Phone, Fax as Fax from Actor where Actor.CustNo > 0\r\n"),
        T("SELECT * FROM Actor where EmpNo > 0\r\n"),
    };
    // What the window holds when no query file replaces them.
    ExportServerFolder server;
    server.writeStandardSettings(T("Manual"));
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    for (const QString &name : test::exportNames)
        script.expectMessage(T("Finner ikke ") + name + T(".SQL"), MsgResult::OK).withTitle(title).withIcon(MsgIcon::Information);
    EXPECT_EQ(server.run([&](FrmServer &form) {
        const TextBox *boxes[] = {&form.Text1, &form.Text2, &form.Text3, &form.Text4};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(boxes[i]->text().toStdString(), expected[i].toStdString()) << i;
        EXPECT_EQ(form.caption(), T("Export til BrastelPOS"));
    }), std::nullopt);
    script.verify();
}

// A query file replaces its built-in text completely, line breaks and
// Windows-1252 letters included; its name is found without regard to case.
// Outside the manual mode a missing file says nothing.
TEST(ExportServer, QueryFilesReplaceTheBuiltInQueries)
{
    struct Case
    {
        const char *mode;
        QString productFile; // as it lies in the folder
        QString productText;
        QStringList messages;
    };
    const QString mixed = T("SELECT 'Blåbær'\r\nFROM Prod\n\tWHERE 1 = 1 \r\n\r\n");
    const Case cases[] = {
        {"Manual", T("Product.sql"), mixed, {T("Finner ikke Customers.SQL"), T("Finner ikke SelBuy.SQL")}},
        {"Manual", T("PRODUCT.SQL"), T(""), {T("Finner ikke Customers.SQL"), T("Finner ikke SelBuy.SQL")}},
        // Not exported: the settings name no files.
        {"manual", T("product.Sql"), mixed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.productFile.toStdString() + " " + c.mode);
        ExportServerFolder server;
        server.writeSettings({{T("Mode"), T(c.mode)}});
        server.writeQuery(c.productFile, c.productText);
        server.writeQuery(T("pricematrix.SQL"), T("SELECT ProdNo FROM PrDcMat"));
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        for (const QString &m : c.messages)
            script.expectMessage(m, MsgResult::OK).withTitle(title);
        if (QLatin1String(c.mode) != QLatin1String("Manual"))
            script.expectMessage(T("XMLFileNameForProducts"), MsgResult::OK).withTitle(title).withIcon(MsgIcon::Critical);
        QString products;
        QString prices;
        QString customers;
        const auto status = server.run([&](FrmServer &form) {
            products = form.Text1.text();
            prices = form.Text2.text();
            customers = form.Text3.text();
        });
        script.verify();
        if (QLatin1String(c.mode) == QLatin1String("Manual")) {
            EXPECT_EQ(status, std::nullopt);
            EXPECT_EQ(products.toStdString(), c.productText.toStdString());
            EXPECT_EQ(prices, T("SELECT ProdNo FROM PrDcMat"));
            EXPECT_EQ(customers, serverQueries()[2].builtIn);
        } else {
            EXPECT_EQ(status, 1);
        }
    }
}

// Every file-name setting is required: an empty one is refused by its key
// before any query runs, so no file is written.
TEST(ExportServer, AnEmptyFileNameSettingIsRefusedBeforeAnyQuery)
{
    for (int empty = 0; empty < 4; ++empty) {
        SCOPED_TRACE(test::settingKeys[empty].toStdString());
        ExportServerFolder server;
        std::vector<std::pair<QString, QString>> values = {
            {T("ConnectString"), AccountingServer::instance().connectString()}};
        for (int i = 0; i < 4; ++i)
            values.emplace_back(test::settingKeys[i], i == empty ? QString() : test::exportNames[i]);
        server.writeSettings(values);
        server.writeQuery(T("Product.sql"), test::standardProductQuery);
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectMessage(test::settingKeys[empty] + T(" i "), MsgResult::OK).withTitle(title);
        EXPECT_EQ(server.run(), 1);
        script.verify();
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(QFile::exists(server.dat(i))) << i;
    }
}

// A settings file with a line in neither UTF-8 nor Windows-1252 is named
// with its line, and nothing is exported.
TEST(ExportServer, AnUnreadableSettingsFileIsToldBeforeAnyQuery)
{
    ExportServerFolder server;
    server.writeSettings({{T("ConnectString"), AccountingServer::instance().connectString()}});
    QFile ini(server.path(T("BRPServer.ini")));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("Mode=\x9d\r\n");
    ini.close();
    server.writeQuery(T("Product.sql"), test::standardProductQuery);
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("Innstillingsfilen '%1' kan ikke leses: linje 3 ").arg(server.path(T("BRPServer.ini"))),
                         MsgResult::OK)
        .withTitle(title);
    EXPECT_EQ(server.run(), 1);
    script.verify();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(QFile::exists(server.dat(i))) << i;
}

// The four files hold the query results: the columns by the result's names
// and types, the rows in the database's order, values as the server gave
// them. A plain file named by the setting alone goes once the new file is in
// place; a second export replaces all four.
TEST(ExportServer, ExportsTheFourResultsAndReplacesTheirFiles)
{
    ExportServerFolder server;
    server.writeStandardSettings(QString());
    server.writeQuery(T("Product.sql"), test::standardProductQuery);
    const QString orderedPrices = T("SELECT * FROM PrDcMat ORDER BY LnNo DESC");
    server.writeQuery(T("PriceMatrix.sql"), orderedPrices);
    ASSERT_TRUE(test::writeBytes(server.path(T("Product")), "old plain file"));
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    EXPECT_EQ(server.run(), 0);
    script.verify();
    EXPECT_TRUE(script.asked().empty());
    EXPECT_FALSE(QFile::exists(server.path(T("Product"))));

    const PersistedRecordset products = PersistedRecordset::open(server.dat(0));
    EXPECT_EQ(lower(test::fieldNames(products)), lower(productColumns));
    EXPECT_EQ(test::recordsetRows(PersistedRecordset::open(server.dat(0))), test::queryRows(test::standardProductQuery));
    // Texts with Norwegian letters, a whole-number column and a numeric one by their types.
    const QStringList productRows = test::recordsetRows(PersistedRecordset::open(server.dat(0)));
    ASSERT_FALSE(productRows.isEmpty());
    EXPECT_EQ(productRows.first().toStdString(), "1001|7038010000010|Kaffe, hele bønner 500 g|79,2|10|0|40|1|3|0|0|3000|4300|1460|12");
    EXPECT_EQ(products.field(products.fieldIndex(T("ProdPrGr"))).type, FieldType::Long);
    EXPECT_EQ(products.field(products.fieldIndex(T("Description"))).type, FieldType::Text);
    EXPECT_EQ(products.field(products.fieldIndex(T("Price"))).type, FieldType::Double);

    const QStringList prices = test::recordsetRows(PersistedRecordset::open(server.dat(1)));
    EXPECT_EQ(prices, test::queryRows(orderedPrices));
    ASSERT_EQ(prices.size(), 8);
    EXPECT_TRUE(prices.first().startsWith(T("8|1001|"))) << prices.first().toStdString();

    const PersistedRecordset customers = PersistedRecordset::open(server.dat(2));
    EXPECT_EQ(lower(test::fieldNames(customers)), lower(customerColumns));
    EXPECT_EQ(test::recordsetRows(PersistedRecordset::open(server.dat(2))), test::queryRows(serverQueries()[2].builtIn));
    EXPECT_EQ(customers.RecordCount(), 7);
    const PersistedRecordset selBuy = PersistedRecordset::open(server.dat(3));
    EXPECT_TRUE(selBuy.hasField(T("EmpNo")) && selBuy.hasField(T("Pwd")));
    EXPECT_EQ(selBuy.RecordCount(), 6);

    // Again, with other queries: each file holds the second result.
    server.writeQuery(T("Product.sql"), T("SELECT ProdNo AS ID FROM Prod WHERE ProdNo = '1001'"));
    server.writeQuery(T("PriceMatrix.sql"), T("SELECT LnNo FROM PrDcMat WHERE LnNo = 2"));
    server.writeQuery(T("Customers.sql"), T("SELECT CustNo AS ID FROM Actor WHERE CustNo = 10001"));
    server.writeQuery(T("SelBuy.sql"), T("SELECT EmpNo FROM Actor WHERE EmpNo = 1"));
    EXPECT_EQ(server.run(), 0);
    const QStringList second[] = {{T("1001")}, {T("2")}, {T("10001")}, {T("1")}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(test::recordsetRows(PersistedRecordset::open(server.dat(i))), second[i]) << i;
}

// A failing query ends the export: the files before it are new, its own and
// the later ones stay as they were, whole. An empty query file fails the
// same way. The message names the query and its file.
TEST(ExportServer, AFailingQueryLeavesItsFileAndTheLaterOnesOld)
{
    struct Case
    {
        int failing;
        QString query;
    };
    const Case cases[] = {{2, T("SELECT * FROM IngenTabell")}, {1, T("")}, {0, T("  \r\n")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        ExportServerFolder server;
        server.writeStandardSettings(T("Scheduled"));
        server.writeQuery(T("Product.sql"), test::standardProductQuery);
        server.writeQuery(test::exportNames[c.failing] + T(".sql"), c.query);
        for (int i = 0; i < 4; ++i)
            writeOldFile(server.dat(i));
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        const QString labels[] = {T("produkter"), T("priser"), T("kunder"), T("selgere")};
        script.expectMessage(labels[c.failing] + T(" til ") + server.dat(c.failing) + T(" mislyktes"), MsgResult::OK)
            .withTitle(title)
            .withIcon(MsgIcon::Critical);
        EXPECT_EQ(server.run(), 1);
        script.verify();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(isOldFile(server.dat(i)), i >= c.failing) << i;
        // What was delivered, what was not, and what the next run does.
        const QStringList delivered = QStringList(std::begin(labels), std::end(labels)).mid(0, c.failing);
        const QString summary =
            (delivered.isEmpty() ? T("Ingen filer er lagt ut.") : T("Lagt ut: ") + delivered.join(T(", ")) + u'.')
            + T(" Ikke lagt ut: ") + QStringList(std::begin(labels), std::end(labels)).mid(c.failing).join(T(", "))
            + T("; de filene står som de var. Neste kjøring legger ut alle fire filene på nytt.");
        EXPECT_TRUE(script.messageTexts().value(0).endsWith(summary)) << script.messageTexts().value(0).toStdString();
    }
}

// A connection that cannot be made fails the first export. Its message says
// in Norwegian what to check, with the driver's text on the lines after it
// (without the tab the driver puts before a continued line), and never shows
// the password.
TEST(ExportServer, AConnectionThatCannotBeMadeFailsInNorwegianWithoutThePassword)
{
    const QString password = T("HemmeligPassord42");
    struct Case { const char *name; QString connect; const char *lead; const char *detail; };
    const Case cases[] = {
        {"wrong password", AccountingServer::instance().connectString(0, password),
         "Kan ikke koble til regnskapsdatabasen: brukernavnet eller passordet", "password authentication failed"},
        {"no server", AccountingServer::instance().connectString(1, password),
         "Kan ikke koble til regnskapsdatabasen. Kontroller at databaseserveren kjører", "Connection refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExportServerFolder server;
        server.writeStandardSettings(QString(), c.connect);
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        script.expectMessage(T("produkter til "), MsgResult::OK).withTitle(title);
        EXPECT_EQ(server.run(), 1);
        script.verify();
        ASSERT_EQ(script.messageTexts().size(), 1);
        const QString told = script.messageTexts().first();
        const QStringList lines = told.split(u'\n');
        ASSERT_GE(lines.size(), 3) << told.toStdString();
        EXPECT_TRUE(lines[0].endsWith(T(" mislyktes:"))) << told.toStdString();
        EXPECT_TRUE(lines[1].startsWith(T(c.lead))) << told.toStdString();
        EXPECT_TRUE(lines.mid(2).join(u'\n').contains(T(c.detail))) << told.toStdString();
        EXPECT_FALSE(told.contains(u'\t')) << told.toStdString();
        EXPECT_FALSE(told.contains(password)) << told.toStdString();
        EXPECT_FALSE(QFile::exists(server.dat(0)));
    }
}

// In the manual mode the operator's edits are what is exported, the
// hourglass shows only while the queries run, and the end is announced.
TEST(ExportServer, TheManualModeExportsTheEditedQueriesOnTheButton)
{
    ExportServerFolder server;
    server.writeStandardSettings(T("Manual"));
    for (int i = 0; i < 4; ++i)
        server.writeQuery(test::exportNames[i] + T(".sql"), T("SELECT 1 AS Fra_fil"));
    static std::vector<bool> pointer;
    pointer.clear();
    Hourglass::setHandler([](bool shown) { pointer.push_back(shown); });
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    script.expectMessage(T("Utleggelse til XML-filer er ferdig."), MsgResult::OK)
        .withTitle(title)
        .withIcon(MsgIcon::Information)
        .whileShown([] { EXPECT_FALSE(Hourglass::shown()); });
    const auto status = server.run([](FrmServer &form) {
        EXPECT_TRUE(pointer.empty());
        form.Text2.setText(T("SELECT 'Redigert' AS Tekst"));
        form.Command1.click();
    });
    Hourglass::setHandler(nullptr);
    EXPECT_EQ(status, 0);
    script.verify();
    EXPECT_EQ(pointer, (std::vector<bool>{true, false}));
    EXPECT_EQ(test::recordsetRows(PersistedRecordset::open(server.dat(1))), QStringList{T("Redigert")});
    EXPECT_EQ(test::recordsetRows(PersistedRecordset::open(server.dat(3))), QStringList{T("1")});
    // The edit is not saved.
    EXPECT_EQ(test::fileBytes(server.path(T("PriceMatrix.sql"))), QByteArray("SELECT 1 AS Fra_fil"));
}

TEST(ExportServer, EDITxtBlanksQuotesParenthesesAndAt)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"", ""},
        {"Vanlig tekst", "Vanlig tekst"},
        {"\"Mor's\" (450 g) @ 2", " Mor's   450 g    2"},
        {"(@\"\")", "     "},
        {"Blåbær [x] {y}", "Blåbær [x] {y}"},
    };
    FrmServer form(T("/finnes/ikke"));
    for (const Case &c : cases) {
        QString text = T(c.in);
        const QString result = form.EDITxt(text);
        EXPECT_EQ(result.toStdString(), c.out) << c.in;
        EXPECT_EQ(text, result) << "in place: " << c.in;
    }
}

// The query boxes look open to typing: the keys reach each of them.
TEST(ExportServer, EveryOpenQueryBoxIsATabStopAndEveryAccessLetterReachesItsControl)
{
    FrmServer form(T("/finnes/ikke"));
    EXPECT_EQ(test::openBoxesTabPassesBy(form), QStringList());
    EXPECT_EQ(test::accessLetterMisses(form).join(u'\n').toStdString(), "");
}

// Whole numbers of 64 bits have no type of their own in the compact form.
TEST(ExportServer, TheDriversTypesMapToTheCompactFormsFieldTypes)
{
    struct Case
    {
        QMetaType::Type driver;
        FieldType field;
    };
    const Case cases[] = {
        {QMetaType::Bool, FieldType::Boolean},     {QMetaType::Short, FieldType::Integer},
        {QMetaType::Int, FieldType::Long},         {QMetaType::UInt, FieldType::Double},
        {QMetaType::LongLong, FieldType::Double},  {QMetaType::Double, FieldType::Double},
        {QMetaType::Float, FieldType::Single},     {QMetaType::QDate, FieldType::Date},
        {QMetaType::QDateTime, FieldType::Date},   {QMetaType::QString, FieldType::Text},
        {QMetaType::QByteArray, FieldType::Text},  {QMetaType::UnknownType, FieldType::Text},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exportFieldType(QMetaType(c.driver)), c.field) << QMetaType(c.driver).name();
}

} // namespace
} // namespace br
