/*
 * Describes the tables of a company database in one list, from which a new file is created and an
 * older one is given its missing columns. Because both walk the same list, a column added to a
 * table there reaches new and existing files alike. The document kinds have tables of equal layout
 * under different names. The remaining functions write rows into a database the caller has opened,
 * and fillTestCompany combines them into a small company. Price lists have to be added before
 * items, as an item gets its price rows from the lists present at that moment.
 */
#include "erp/CompanyStore.h"

#include "base/DbTypes.h"
#include "db/Database.h"

namespace br::erp {

namespace {

ColumnSpec text(const char *name, int size)
{
    return {QString::fromLatin1(name), FieldType::Text, size};
}
// For types that need no length, Memo included; the size is given as 0.
ColumnSpec column(const char *name, FieldType type)
{
    return {QString::fromLatin1(name), type, 0};
}
IndexSpec primaryKey(QStringList fields)
{
    return {QStringLiteral("PrimaryKey"), std::move(fields), true, true};
}

// This list decides what counts as a document: the tables, the counters in ONNM and isDocumentKind
// all follow it. A kind added here also needs a case in documentTables, or companyTables throws
// ErpCallError and no company database can be created or upgraded.
const BoObjectTypes documentKinds[] = {BoObjectTypes::oInvoices, BoObjectTypes::oCreditNotes,
                                       BoObjectTypes::oDeliveryNotes, BoObjectTypes::oReturns,
                                       BoObjectTypes::oOrders};

// Built anew for each call. Renaming a column here makes the upgrade add the new name to existing
// files as an empty column; the old one stays beside it with its data.
std::vector<TableSpec> companyTables()
{
    std::vector<TableSpec> tables = {
        {QStringLiteral("CompanyInfo"),
         {text("ServerName", 100), text("CompanyName", 100), text("DefaultReceivable", 50)},
         {}},
        {QStringLiteral("OUSR"), {text("USER_CODE", 50), text("PASSWORD", 50)}, {primaryKey({"USER_CODE"})}},
        {QStringLiteral("DbLogins"), {text("UserName", 50), text("Password", 50)}, {primaryKey({"UserName"})}},
        {QStringLiteral("OACT"), {text("AcctCode", 50), text("AcctName", 100)}, {primaryKey({"AcctCode"})}},
        {QStringLiteral("OPLN"), {column("ListNum", FieldType::Long), text("ListName", 100)}, {primaryKey({"ListNum"})}},
        {QStringLiteral("OCRD"),
         {text("CardCode", 50), text("CardName", 100), text("Phone1", 50), text("Fax", 50), text("E_Mail", 100),
          text("Address", 100), text("MailAddres", 100), text("City", 100), text("ZipCode", 50),
          text("DebPayAcct", 50)},
         {primaryKey({"CardCode"})}},
        {QStringLiteral("OITM"), {text("ItemCode", 50), text("ItemName", 100)}, {primaryKey({"ItemCode"})}},
        {QStringLiteral("ITM1"),
         {text("ItemCode", 50), column("PriceList", FieldType::Long), column("Price", FieldType::Double)},
         {primaryKey({"ItemCode", "PriceList"})}},
        // Per kind of object: the next key and the next number.
        {QStringLiteral("ONNM"),
         {column("ObjectCode", FieldType::Long), column("AutoKey", FieldType::Long),
          column("NextNumber", FieldType::Long)},
         {primaryKey({"ObjectCode"})}},
        {QStringLiteral("OJDT"),
         {column("TransId", FieldType::Long), column("Number", FieldType::Long), text("Memo", 100), text("Ref2", 100),
          column("RefDate", FieldType::Date), column("TaxDate", FieldType::Date),
          column("StornoDate", FieldType::Date)},
         {primaryKey({"TransId"})}},
        {QStringLiteral("JDT1"),
         {column("TransId", FieldType::Long), column("Line_ID", FieldType::Long), text("Account", 50),
          text("ShortName", 50), column("Debit", FieldType::Double), column("Credit", FieldType::Double)},
         {primaryKey({"TransId", "Line_ID"})}},
    };
    // Adds a header and a line table per kind, for example OINV and INV1 for invoices, so each
    // kind has keys and numbers of its own.
    for (const BoObjectTypes kind : documentKinds) {
        const DocumentTables names = documentTables(kind);
        tables.push_back({names.header,
                          {column("DocEntry", FieldType::Long), column("DocNum", FieldType::Long),
                           text("CardCode", 50), text("CardName", 100), text("NumAtCard", 100),
                           // The company's reference codes are 11 characters: a refusal beyond.
                           text("Ref1", 11), text("Ref2", 11), text("JrnlMemo", 100), column("Comments", FieldType::Memo),
                           column("DocDate", FieldType::Date), column("DocDueDate", FieldType::Date),
                           column("SlpCode", FieldType::Long), column("DocTotal", FieldType::Double),
                           text("Printed", 1)},
                          {primaryKey({"DocEntry"}), {QStringLiteral("DocNum"), {"DocNum"}, false, true}}});
        // DocEntry ties a line to its header. The key is the pair with LineNum, so line numbers
        // may repeat between documents but not within one.
        tables.push_back({names.lines,
                          {column("DocEntry", FieldType::Long), column("LineNum", FieldType::Long),
                           text("ItemCode", 50), text("Dscription", 100), text("AcctCode", 50), text("Project", 50),
                           text("OcrCode", 50), column("Quantity", FieldType::Double),
                           column("PriceAfVAT", FieldType::Double), column("DiscPrcnt", FieldType::Double),
                           column("PriceBefDi", FieldType::Double), column("GTotal", FieldType::Double)},
                          {primaryKey({"DocEntry", "LineNum"})}});
    }
    return tables;
}

} // namespace

// Answers without throwing, so GetBusinessObject can test a kind before it makes the object;
// documentTables throws for the same kinds that give false here.
bool isDocumentKind(BoObjectTypes kind)
{
    for (const BoObjectTypes k : documentKinds) {
        if (k == kind)
            return true;
    }
    return false;
}

DocumentTables documentTables(BoObjectTypes kind)
{
    switch (kind) {
    case BoObjectTypes::oInvoices: return {QStringLiteral("OINV"), QStringLiteral("INV1")};
    case BoObjectTypes::oCreditNotes: return {QStringLiteral("ORIN"), QStringLiteral("RIN1")};
    case BoObjectTypes::oDeliveryNotes: return {QStringLiteral("ODLN"), QStringLiteral("DLN1")};
    case BoObjectTypes::oReturns: return {QStringLiteral("ORDN"), QStringLiteral("RDN1")};
    case BoObjectTypes::oOrders: return {QStringLiteral("ORDR"), QStringLiteral("RDR1")};
    default: break;
    }
    // Reached by each kind without a case above, such as oItems, so a caller never gets empty
    // table names to build a query from.
    throw ErpCallError(QStringLiteral("Object type %1 is not a document").arg(int(kind)));
}

void createCompanyDatabase(const QString &path, const CompanyDefinition &definition)
{
    Database db;
    db.open(path, Database::OpenMode::Create);
    // Tables, company row and counters are written in one transaction, so a failure on the way
    // does not leave some of them behind.
    inTransaction(db, [&] {
        for (const TableSpec &table : companyTables())
            db.CreateTable(table);
        // Connect reads the server name from this row and compares it with Server before it looks
        // at any password.
        db.Execute(QStringLiteral("INSERT INTO CompanyInfo (ServerName, CompanyName, DefaultReceivable) "
                                  "VALUES (?, ?, ?)"),
                   {Value(definition.server), Value(definition.name), Value(definition.defaultReceivable)});
        // With the default first number 1000, the first invoice has key 1 and number 1000. The
        // counters are kept per kind, so the first order may have the same two values.
        for (const BoObjectTypes kind : documentKinds)
            db.Execute(QStringLiteral("INSERT INTO ONNM (ObjectCode, AutoKey, NextNumber) VALUES (?, 1, ?)"),
                       {Value(int(kind)), Value(definition.firstDocumentNumber)});
        // Journal entries number from 1, whatever firstDocumentNumber says.
        db.Execute(QStringLiteral("INSERT INTO ONNM (ObjectCode, AutoKey, NextNumber) VALUES (?, 1, 1)"),
                   {Value(int(BoObjectTypes::oJournalEntries))});
    });
    db.Close();
}

// Connect runs this at each logon that passed its checks. The missing columns are collected first
// and written afterwards, so a file that has them all is only read. A database error here goes up
// to Connect, which closes the file and refuses the logon.
void upgradeCompanyDatabase(Database &db)
{
    std::vector<std::pair<QString, ColumnSpec>> missing;
    for (const TableSpec &table : companyTables()) {
        // A table the file does not have is passed over, not created: only columns are added here.
        if (!db.tableExists(table.name))
            continue;
        for (const ColumnSpec &c : table.columns) {
            // If only DocTotal is missing, five entries result, one for each header table: OINV,
            // ORIN, ODLN, ORDN and ORDR.
            if (!db.fieldExists(table.name, c.name))
                missing.emplace_back(table.name, c);
        }
    }
    if (missing.empty())
        return;
    // All columns or none: after a failure the next logon finds the same ones missing and tries
    // again.
    inTransaction(db, [&] {
        for (const auto &[table, c] : missing)
            db.AppendField(table, c);
    });
}

// The hash is stored as given; at logon storedPassword reads it back for PasswordMatches.
void addUser(Database &db, const QString &user, const QString &passwordHash)
{
    db.Execute(QStringLiteral("INSERT INTO OUSR (USER_CODE, PASSWORD) VALUES (?, ?)"),
               {Value(user), Value(passwordHash)});
}

// Serves the logon with DbUserName, which Connect skips when UseTrusted is set.
void addDatabaseLogin(Database &db, const QString &user, const QString &passwordHash)
{
    db.Execute(QStringLiteral("INSERT INTO DbLogins (UserName, Password) VALUES (?, ?)"),
               {Value(user), Value(passwordHash)});
}

void addAccount(Database &db, const QString &code, const QString &name)
{
    db.Execute(QStringLiteral("INSERT INTO OACT (AcctCode, AcctName) VALUES (?, ?)"), {Value(code), Value(name)});
}

// Items that exist already get no price row for the new list, so add the lists first.
void addPriceList(Database &db, int number, const QString &name)
{
    db.Execute(QStringLiteral("INSERT INTO OPLN (ListNum, ListName) VALUES (?, ?)"), {Value(number), Value(name)});
}

// The account is stored without a look into OACT; the caller has to name one that exists. Phone,
// address and the other columns stay unset.
void addPartner(Database &db, const QString &code, const QString &name, const QString &receivableAccount)
{
    db.Execute(QStringLiteral("INSERT INTO OCRD (CardCode, CardName, DebPayAcct) VALUES (?, ?, ?)"),
               {Value(code), Value(name), Value(receivableAccount)});
}

void addItem(Database &db, const QString &code, const QString &name)
{
    // One transaction, so that an item is not left without its price rows.
    inTransaction(db, [&] {
        db.Execute(QStringLiteral("INSERT INTO OITM (ItemCode, ItemName) VALUES (?, ?)"), {Value(code), Value(name)});
        // Makes one row per price list: with lists 1 and 2, item A1 gets a price of 0 on both.
        // Without any list, no row is made.
        db.Execute(QStringLiteral("INSERT INTO ITM1 (ItemCode, PriceList, Price) SELECT ?, ListNum, 0 FROM OPLN"),
                   {Value(code)});
    });
}

// Changes a row addItem has made. An item or list without such a row matches nothing, and none is
// added.
void setItemPrice(Database &db, const QString &code, int priceList, double price)
{
    db.Execute(QStringLiteral("UPDATE ITM1 SET Price = ? WHERE ItemCode = ? AND PriceList = ?"),
               {Value(price), Value(code), Value(priceList)}, dbFailOnError);
}

void fillTestCompany(Database &db)
{
    // The transaction spans the whole company; addItem opens its own inside it.
    inTransaction(db, [&] {
        const struct
        {
            const char *code;
            const char *name;
        } accounts[] = {
            {"1500", "Kundefordringer"}, {"1900", "Kontanter"},    {"1920", "Bank"},
            {"1940", "Kortterminal"},    {"1950", "Gavekort"},     {"2400", "Leverandørgjeld"},
            {"3000", "Salgsinntekt"},    {"3100", "Salg avgiftsfritt"}, {"7790", "Øreavrunding"},
        };
        // Names such as "Øreavrunding" go beyond ASCII, so they are read as UTF-8. The fromLatin1
        // used for column names would turn the Ø into two characters.
        for (const auto &a : accounts)
            addAccount(db, QString::fromUtf8(a.code), QString::fromUtf8(a.name));
        // Both lists come before the items, so each item below starts with two price rows at 0.
        addPriceList(db, 1, QStringLiteral("Utsalgspris"));
        addPriceList(db, 2, QStringLiteral("Kostpris"));
        // The partners all name account 1500, which the loop above has added.
        addPartner(db, QStringLiteral("10000"), QStringLiteral("Kontantkunde"), QStringLiteral("1500"));
        addPartner(db, QStringLiteral("10001"), QStringLiteral("Nordlys Bygg AS"), QStringLiteral("1500"));
        addPartner(db, QStringLiteral("10002"), QStringLiteral("Fjellheim Elektro"), QStringLiteral("1500"));
        addItem(db, QStringLiteral("Avrunding"), QStringLiteral("Avrunding fra BrastelPOS"));
        addItem(db, QStringLiteral("A1"), QStringLiteral("Skrue 4x40 eske"));
        addItem(db, QStringLiteral("B7"), QStringLiteral("Bøtte 10 liter"));
    });
}

} // namespace br::erp
