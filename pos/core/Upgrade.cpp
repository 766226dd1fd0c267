/*
 * Brings an existing database up to the current schema when the till starts. UpgradeDatabase()
 * first settles the tax row and the receipt counter through the open cursors, then reopens the
 * connection and walks an ordered list of steps, each a test of the old state plus the change that
 * ends it. Changes go through the Upgrader, whose run() decides which database errors are passed
 * over and which stop the upgrade. A due step runs in a transaction of its own, so earlier steps
 * stay when a later one fails. The connections, the tables and the accounting flags must be ready
 * before the call.
 */
#include "core/Upgrade.h"

#include "core/Connections.h"
#include "db/DbError.h"
#include "db/Database.h"
#include "base/EndProgram.h"
#include "core/GlobalState.h"
#include "core/Login.h"
#include "prompt/OperatorPrompt.h"
#include "core/Schema.h"

#include <functional>
#include <vector>

namespace br {

namespace {

// The engine's "no object" number: a cursor that an earlier failure left unset.
constexpr int NoObject = 91;

// Message boxes without a title of their own carry the program's name.
const QString DefaultCaption = QStringLiteral("BrastelPOS");

// A failure the upgrade does not pass over: the step is undone and the
// upgrade ends with false.
struct StepFailed
{
    DbError error;
};

// A value that does not convert: the program ends after its message.
struct ConversionFailed
{
    DbError error;
};

ColumnSpec column(const QString &name, FieldType type, int size = 0)
{
    ColumnSpec c;
    c.name = name;
    c.type = type;
    c.size = type == FieldType::Text ? size : 0;
    return c;
}

bool isNumeric(FieldType t)
{
    return t != FieldType::Text && t != FieldType::Memo && t != FieldType::Date;
}

bool isText(FieldType t)
{
    return t == FieldType::Text || t == FieldType::Memo;
}

bool usesField(const IndexSpec &index, const QString &field)
{
    // A field in an index may carry a leading sign; "-Name" and "+name" both count as a use of
    // Name.
    for (QString f : index.fields) {
        if (f.startsWith(u'-') || f.startsWith(u'+'))
            f = f.mid(1);
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Carries out the changes of the steps under one set of failure rules. run() catches a DbError and
// hands it to handle(), which either returns, so the caller goes on with its next statement, or
// throws StepFailed or ConversionFailed. Those two are not DbErrors, so an outer run() lets them
// through to UpgradeDatabase(), past inTransaction(), which undoes the step.
class Upgrader
{
public:
    explicit Upgrader(const UpgradeListener &list) : m_list(list) {}

    // Fetched anew at each use, because reopenConnections() may replace gs().db in the middle of
    // the upgrade. Without a database it raises number 91, which run() passes over.
    Database &db()
    {
        if (!gs().db)
            throw DbError(NoObject, QStringLiteral("Objektvariabelen er ikke satt: databasen er ikke åpen."));
        return *gs().db;
    }

    Recordset &cursor(std::unique_ptr<Recordset> &member)
    {
        if (!member)
            throw DbError(NoObject, QStringLiteral("Objektvariabelen er ikke satt: tabellmarkøren er ikke åpen."));
        return *member;
    }

    // Runs one statement under the upgrade's failure rules: the numbers below
    // are passed over (the statement is abandoned, the caller goes on).
    // Returns false when the statement failed and was passed over.
    bool run(const std::function<void()> &statement)
    {
        try {
            statement();
            return true;
        } catch (const DbError &e) {
            handle(e);
            return false;
        }
    }

    void handle(const DbError &e)
    {
        // Returning means the failure is passed over. The first numbers cover things a step wants
        // gone that are not there, or wants added that are there already, so a step can meet a
        // partly changed table and still go on.
        switch (e.number()) {
        case NoObject:
        case DbErr::NoSuchIndex:
        case DbErr::DuplicateKey:
        case DbErr::FieldTwice:
        case DbErr::NoSuchItem:
            return;
        case DbErr::NoSuchTable:
            // A database made before structures existed lacks the table.
            if (e.description().contains(QLatin1String("SubProducts")))
                createSubProducts();
            // The statement that failed is not repeated. In stepDue() this leaves due at true, so
            // the Factor step still runs, now against the new table.
            return;
        case DbErr::TypeConversion:
            throw ConversionFailed{e};
        default:
            throw StepFailed{e};
        }
    }

    // One unit of work in one transaction, undone when it fails.
    void inTransaction(const std::function<void()> &work) { br::inTransaction(db(), work); }

    void addLine(const QString &line)
    {
        if (m_list)
            m_list(line);
    }

    // --- Changes ---

    void addField(const QString &table, const ColumnSpec &field)
    {
        run([&] { db().AppendField(table, field); });
    }

    void execute(const QString &sql)
    {
        run([&] { db().Execute(sql, dbFailOnError); });
    }

    // Converts a column to a new type or size through the temporary column
    // new<name>; the rows keep their values. Indexes that use the column are
    // taken off while it is replaced and put back on the new column.
    void convert(const QString &table, const QString &name, const ColumnSpec &target, const ColumnSpec &tempIn)
    {
        // For a column Qty the values travel twice: from the old Qty to newQty, then from newQty
        // to the new Qty. The old column must go before its name is free for the new one, hence
        // the detour.
        const QString temp = QStringLiteral("new") + name;
        ColumnSpec tempSpec = tempIn;
        tempSpec.name = temp;

        const bool present = db().fieldExists(table, name);
        ColumnSpec old;
        if (present) {
            // Email shows the case: a column of 65 is below that step's limit of 70 while the
            // temporary column is asked for with 60, so it is made 65 instead.
            old = db().Field(table, name);
            // A narrower temporary column would refuse the longer values.
            if (tempSpec.type == FieldType::Text && old.type == FieldType::Text && old.size > tempSpec.size)
                tempSpec.size = old.size;
        }

        // Clears a temporary column left behind earlier; when there is none, the failure is passed
        // over.
        run([&] { db().DeleteField(table, temp); });
        addField(table, tempSpec);
        if (present)
            execute(copySql(table, temp, tempSpec, name, old));

        std::vector<IndexSpec> indexes;
        if (present && db().tableExists(table)) {
            for (const IndexSpec &ix : db().Indexes(table)) {
                if (usesField(ix, name))
                    indexes.push_back(ix);
            }
        }
        for (const IndexSpec &ix : indexes)
            run([&] { db().DeleteIndex(table, ix.name); });

        // By now the values sit in the temporary column; removing the old one any earlier would
        // lose them.
        run([&] { db().DeleteField(table, name); });
        ColumnSpec field = target;
        field.name = name;
        addField(table, field);

        // The indexes return under their old names and fields but as plain ones, so equal values
        // in the new column do not stop them from being created. A PrimaryKey put back here is
        // therefore no longer marked primary or unique.
        for (IndexSpec ix : indexes) {
            ix.primary = false;
            ix.unique = false;
            run([&] { db().AppendIndex(table, ix); });
        }
        // The temporary column's type, not the old one's, decides the conversion now: DeptNo goes
        // from a Double temporary column into text, so 12.0 arrives as 12.
        if (present)
            execute(copySql(table, name, field, temp, tempSpec));
        run([&] { db().DeleteField(table, temp); });
    }

    // UPDATE T SET to = from; a number copied into a text column is written
    // as the number's plain text (12, not 12.0).
    static QString copySql(const QString &table, const QString &to, const ColumnSpec &toSpec, const QString &from,
                           const ColumnSpec &fromSpec)
    {
        QString value = from;
        if (isText(toSpec.type) && isNumeric(fromSpec.type)) {
            // A real that equals its whole part is cast to an integer first: 12.0 gives '12',
            // while 12.5 gives '12.5' and a stored integer 12 takes the ELSE branch to '12'. Null
            // has the type 'null' and stays Null.
            value = QStringLiteral("CASE WHEN typeof(%1) = 'real' AND %1 = CAST(%1 AS INTEGER) "
                                   "THEN CAST(CAST(%1 AS INTEGER) AS TEXT) ELSE CAST(%1 AS TEXT) END")
                        .arg(from);
        }
        return QStringLiteral("UPDATE %1 SET %2 = %3").arg(table, to, value);
    }

    // The plain index the step names, when the table does not have it yet.
    void ensureIndex(const QString &table, const QString &name, const QString &field)
    {
        // Looks at the name only: an index of that name is left as it is, even on other fields.
        // The check and the creation share one run(), so a failure of either follows the same
        // rules.
        run([&] {
            if (db().indexExists(table, name))
                return;
            IndexSpec ix;
            ix.name = name;
            ix.fields = QStringList{field};
            db().AppendIndex(table, ix);
        });
    }

    void createTable(const QString &table)
    {
        // The definition depends on UseSAP, so the flag must be settled before. The table has to
        // be in currentSchema(), because the pointer is used without a test.
        const TableSpec *def = findTable(currentSchema(gs().UseSAP), table);
        run([&] { db().CreateTable(*def); });
    }

    // Created where the failure that reports the table missing is handled; a
    // failure in here is not passed over.
    void createSubProducts()
    {
        const TableSpec *def = findTable(currentSchema(gs().UseSAP), QStringLiteral("SubProducts"));
        try {
            // Not wrapped in run(), as handle() calls this method: a NoSuchTable error naming
            // SubProducts would lead straight back here.
            db().CreateTable(*def);
        } catch (const DbError &e) {
            throw StepFailed{e};
        }
    }

private:
    const UpgradeListener &m_list;
};

// Each test describes the state before the change, so it no longer matches once the change is in
// place. That lets the whole list be walked at each start without redoing finished steps.
enum class Test {
    NotType,     // the column's type is not the given one
    AtMostSize,  // the column's size is at most n
    ShorterThan, // the column's size is less than n
    Missing,     // the column (or its table) does not exist
    SapLong,     // SAP mode and the column is a 32-bit whole number
    NoIndex,     // the table has no index of the name `column`
};

// One entry of the upgrade list. stepDue() reads table, column, test and arg; runStep() then runs
// change and the SQL in followUp together and reports line. An empty followUp runs nothing, and an
// empty line makes the step silent.
struct Step
{
    QString table;
    QString column;
    Test test;
    int arg; // FieldType for NotType, the size for the size tests
    std::function<void(Upgrader &)> change;
    QString followUp;
    QString line;
};

std::function<void(Upgrader &)> adds(const QString &table, const QString &name, FieldType type, int size = 0)
{
    // Captured by value, because the step is kept after the arguments are gone.
    return [=](Upgrader &u) { u.addField(table, column(name, type, size)); };
}

// One step can convert several columns, while its test looks at just one of them. The two
// definitions come without a name, which convert() fills in for each column.
std::function<void(Upgrader &)> converts(const QString &table, const QStringList &names, const ColumnSpec &target,
                                         const ColumnSpec &temp)
{
    return [=](Upgrader &u) {
        for (const QString &n : names)
            u.convert(table, n, target, temp);
    };
}

ColumnSpec text(int size) { return column(QString(), FieldType::Text, size); }
ColumnSpec typed(FieldType t) { return column(QString(), t); }

// Builds the list in the order the steps run. The order counts: CardPayments is created before the
// steps that look for its newer columns. A step's position is also its number for
// upgradeStepLine(), so inserting one shifts the numbers after it.
std::vector<Step> makeSteps()
{
    using F = FieldType;
    const QString SL = QStringLiteral("SalesLines"), S = QStringLiteral("Sales"), O = QStringLiteral("Options"),
                  P = QStringLiteral("Products"), C = QStringLiteral("Customers"), PM = QStringLiteral("PriceMatrix"),
                  T = QStringLiteral("Tax");
    // A null pointer gives an empty text, so nullptr as followUp means no SQL.
    auto s = [](const char *utf8) { return QString::fromUtf8(utf8); };
    auto missing = [&](const QString &table, const char *name, F type, int size, const char *followUp,
                       const char *line) {
        return Step{table, s(name), Test::Missing, 0, adds(table, s(name), type, size), s(followUp), s(line)};
    };

    std::vector<Step> steps;
    steps.push_back({SL, s("Qty"), Test::NotType, int(F::Double), converts(SL, {s("Qty")}, typed(F::Double), typed(F::Double)),
                     {}, s("Endret datatype på antall i salgstranser.")});
    steps.push_back({O, s("DeptNo"), Test::NotType, int(F::Text),
                     converts(O, {s("DeptNo")}, text(DefaultTextSize), typed(F::Double)), {},
                     s("Endret datatype på avdeling i innstillinger.")});
    // The receipt printer's column alone is tested and both are converted. A size of exactly 50 is
    // due, and 255 afterwards is not; the two steps below work the same way.
    steps.push_back({O, s("ReceiptPrinterPort"), Test::AtMostSize, 50,
                     converts(O, {s("ReceiptPrinterPort"), s("DefaultPrinterPort")}, text(255), text(50)), {},
                     s("Endret lengde på skriverporter.")});
    steps.push_back({O, s("ReceiptPrinterName"), Test::AtMostSize, 50,
                     converts(O, {s("ReceiptPrinterName"), s("DefaultPrinterName")}, text(255), text(50)), {},
                     s("Endret lengde på skrivernavn.")});
    steps.push_back({O, s("ReceiptPrinterDriver"), Test::AtMostSize, 50,
                     converts(O, {s("ReceiptPrinterDriver"), s("DefaultPrinterDriver")}, text(255), text(50)), {},
                     s("Endret lengde på skriverdriver.")});
    // A column added to a table with rows starts as Null in them. The follow-up gives the old rows
    // a value; steps with nullptr leave them Null.
    steps.push_back(missing(SL, "Factor", F::Double, 0, "UPDATE SalesLines SET Factor = 1", "Satt inn faktor på salgstranser."));
    steps.push_back(missing(QStringLiteral("SubProducts"), "Factor", F::Double, 0, "UPDATE SubProducts SET Factor = 1",
                            "Satt inn faktor på strukturer."));
    steps.push_back(missing(SL, "CostPrice", F::Double, 0, "UPDATE SalesLines SET CostPrice = 0", "Satt inn kostpris på salgstranser."));
    steps.push_back(missing(SL, "CostAmount", F::Double, 0, "UPDATE SalesLines SET CostAmount = 0", "Satt inn kostbeløp på salgstranser."));
    steps.push_back(missing(SL, "RoomNumber", F::Double, 0, "UPDATE SalesLines SET RoomNumber = 0", "Satt inn rom på salgstranser."));
    steps.push_back(missing(SL, "TableNumber", F::Double, 0, "UPDATE SalesLines SET TableNumber = 0", "Satt inn bord på salgstranser."));
    steps.push_back(missing(SL, "CUR", F::Text, 10, "UPDATE SalesLines SET CUR = 'NOK'", "Satt inn valuta på salgstranser."));
    steps.push_back(missing(SL, "CheckSum", F::Long, 0, "UPDATE SalesLines SET CheckSum = 0", "Satt inn Sjekksum på salgstranser."));
    steps.push_back(missing(S, "RoomNumber", F::Double, 0, "UPDATE Sales SET RoomNumber = 0", "Satt inn rom på salg."));
    steps.push_back(missing(S, "Project", F::Text, 20, nullptr, "Satt inn prosjekt på salg."));
    steps.push_back(missing(S, "YourRef", F::Text, 20, nullptr, "Satt inn 'Kundens ref.' på salg."));
    // tillIdentifierRule() cuts the till's name to these 20 characters.
    steps.push_back(missing(S, "PointID", F::Text, 20, nullptr, "Satt inn PointID på salg."));
    steps.push_back(missing(S, "DayEndNo", F::Long, 0, "UPDATE Sales SET DayEndNo = 0", "Satt inn dagsrapportnr. på salg."));
    steps.push_back(missing(S, "DayEndDate", F::Date, 0, nullptr, "Satt inn dagsoppgkjørsdato på salg."));
    steps.push_back(missing(S, "TableNumber", F::Double, 0, "UPDATE Sales SET TableNumber = 0", "Satt inn bord på salg."));
    steps.push_back(missing(P, "MemoFileName", F::Text, 255, nullptr, "Satt inn memofilnavn på produkt."));
    steps.push_back(missing(P, "Factor", F::Double, 0, "UPDATE Products SET Factor = 1", "Satt inn faktor på produkt."));
    steps.push_back(missing(P, "ExcDisc", F::Long, 0, "UPDATE Products SET ExcDisc = 0", "Satt inn 'utelat fra rabatt' på produkt."));
    steps.push_back(missing(C, "MemoFileName", F::Text, 255, nullptr, "Satt inn memofilnavn på kunde."));
    steps.push_back(missing(C, "BSNo", F::Text, 24, nullptr, "Satt inn orgnr. på kunde."));
    steps.push_back({T, s("Description"), Test::AtMostSize, 50, converts(T, {s("Description")}, text(128), text(128)), {},
                     s("Endret lengde på MVA beskrivelse.")});
    // The customer number becomes a text for SAP Business One; the numbers
    // the till holds are kept as their texts.
    steps.push_back({C, s("ID"), Test::SapLong, 0,
                     [=](Upgrader &u) {
                         u.convert(C, QStringLiteral("ID"), text(50), text(50));
                         // convert() restores an index on ID if there was one; this adds a plain
                         // one where the table had none.
                         u.ensureIndex(C, QStringLiteral("PrimaryKey"), QStringLiteral("ID"));
                     },
                     {}, s("Endret type på Customer.ID")});
    steps.push_back({S, s("CustomerID"), Test::SapLong, 0, converts(S, {s("CustomerID")}, text(50), text(50)), {}, {}});
    steps.push_back(missing(PM, "Fixed", F::Long, 0, nullptr, "Satt inn felt for 'faste priser/rabatter' i pristabellen."));
    steps.push_back({PM, s("CustNo"), Test::SapLong, 0, converts(PM, {s("CustNo")}, text(50), text(50)), {},
                     s("Endret type på PriceMatrix.CustNo")});
    // Sixty characters is below the limit of the later Email step, so in the same run the column
    // grows to 128.
    steps.push_back(missing(C, "Email", F::Text, 60, nullptr, "Satt inn e-post på kunde."));
    steps.push_back(missing(C, "CrSusp", F::Long, 0, nullptr, "Satt inn kredittsperre på kunde."));
    steps.push_back(missing(C, "NotificationText", F::Text, 128, nullptr, "Satt inn Meldingstekst på kunde."));
    steps.push_back(missing(O, "NextDayEndNo", F::Long, 0, nullptr, "Satt inn nummer for neste dagsoppgjør i innstillinger."));
    steps.push_back(missing(O, "RateEUR", F::Double, 0, nullptr, "Satt inn EUR i innstillinger."));
    steps.push_back(missing(O, "RateUSD", F::Double, 0, nullptr, "Satt inn USD i innstillinger."));
    steps.push_back(missing(O, "DefaultCustomerID", F::Text, 20, nullptr, "Satt inn standard kunde i innstillinger."));
    steps.push_back(missing(O, "ProjectRef", F::Long, 0, nullptr, "Satt inn prosjektreferanse i innstillinger."));
    steps.push_back(missing(O, "YourRef", F::Long, 0, nullptr, "Satt inn 'Kundens ref.' i innstillinger."));
    steps.push_back(missing(O, "CostAccounting", F::Long, 0, nullptr, "Satt inn CostAccounting i innstillinger."));
    steps.push_back(missing(O, "DynamicFindProduct", F::Long, 0, "UPDATE Options SET DynamicFindProduct = 1",
                            "Satt inn DynamicFindProduct i innstillinger."));
    steps.push_back(missing(O, "ProductNotFound", F::Long, 0, "UPDATE Options SET ProductNotFound = 0",
                            "Satt inn ProductNotFound i innstillinger."));
    steps.push_back(missing(O, "CreditToWinPrinter", F::Long, 0, "UPDATE Options SET CreditToWinPrinter = 0",
                            "Satt inn CreditToWinPrinter i innstillinger."));
    steps.push_back(missing(O, "CashBalance", F::Double, 0, "UPDATE Options SET CashBalance = 0",
                            "Satt inn Kontantbeholdning i innstillinger."));
    steps.push_back(missing(O, "OrdTp", F::Integer, 0, "UPDATE Options SET OrdTp = 1", "Satt inn Ordretype i innstillinger."));
    steps.push_back(missing(O, "VoTp", F::Integer, 0, "UPDATE Options SET VoTp = 88", "Satt inn Bilagsart i innstillinger."));
    // start() turns the feature on only for -1, so 0 leaves it off after the upgrade.
    steps.push_back(missing(O, "BAXI", F::Long, 0, "UPDATE Options SET BAXI = 0", "Satt inn BAXI i innstillinger."));
    steps.push_back(missing(O, "SAPSalesPriceList", F::Long, 0, nullptr, "Satt inn SAP prisliste for salgspris i innstillinger."));
    steps.push_back(missing(O, "SAPCostPriceList", F::Long, 0, nullptr, "Satt inn SAP prisliste for kostpris i innstillinger."));
    steps.push_back(missing(O, "DayEndCmd", F::Text, 255, nullptr, "Satt inn kommando for dagsoppgjør."));
    steps.push_back(missing(O, "BackupCmd", F::Text, 255, nullptr, "Satt inn kommando for backup."));
    steps.push_back(missing(O, "TopText3", F::Text, 50, nullptr, "Satt inn toptekst 3."));
    steps.push_back(missing(O, "TopText4", F::Text, 50, nullptr, "Satt inn toptekst 4."));
    steps.push_back(missing(O, "TotalText5", F::Text, 50, nullptr, "Satt inn totaltekst 5."));
    steps.push_back(missing(O, "TotalText6", F::Text, 50, nullptr, "Satt inn totaltekst 6."));
    steps.push_back(missing(O, "TotalText7", F::Text, 50, nullptr, "Satt inn totaltekst 7."));
    steps.push_back(missing(O, "ProductSort", F::Text, 128, nullptr, "Satt inn ProductSort."));
    steps.push_back(missing(O, "CustomerSort", F::Text, 128, nullptr, "Satt inn CustomerSort."));
    steps.push_back(missing(O, "SelBuyPwd", F::Long, 0, nullptr, "Satt inn passord på selger i innstillinger."));
    steps.push_back(missing(QStringLiteral("SelBuy"), "Pwd", F::Text, 50, nullptr, "Satt inn felt for passord på selger."));
    steps.push_back(missing(O, "SuperuserPWD", F::Text, 50, nullptr, "Satt inn passord for superbruker."));
    steps.push_back(missing(O, "AdministratorPWD", F::Text, 255, nullptr, "Satt inn passord for administrator."));
    steps.push_back(missing(O, "DetailedCustomerTransactions", F::Boolean, 0, nullptr,
                            "Satt inn kryss for reskontroføring på kontantsalg."));
    steps.push_back(missing(O, "DetailedCustomerTransactionsAccount", F::Long, 0, nullptr,
                            "Satt interimskonto for reskontroføring på kontantsalg."));
    steps.push_back(missing(O, "Epson", F::Boolean, 0, nullptr, "Satt inn støtte for Epson skriver."));
    steps.push_back(missing(O, "ScanCodeImportQuery", F::Memo, 0, nullptr, "Satt inn støtte for flere strekkoder."));
    // The column stands for the whole table: when it cannot be read, the table is created from the
    // current schema. The later table steps do the same.
    steps.push_back({QStringLiteral("ScanCode"), s("ScanCode"), Test::Missing, 0,
                     [](Upgrader &u) { u.createTable(QStringLiteral("ScanCode")); }, {},
                     s("Satt inn tabell for strekkoder.")});
    steps.push_back({C, s("Name"), Test::ShorterThan, 60,
                     [=](Upgrader &u) {
                         // The limit and the temporary size fit together: a column found due by
                         // its size is shorter than 60, so its values fit the temporary column.
                         u.convert(C, QStringLiteral("Name"), text(128), text(60));
                         u.ensureIndex(C, QStringLiteral("CustNmIndex"), QStringLiteral("Name"));
                     },
                     {}, s("Endret lengde på Navn.")});
    steps.push_back({C, s("PostalAddress"), Test::ShorterThan, 60, converts(C, {s("PostalAddress")}, text(128), text(60)), {},
                     s("Endret lengde på Postadresse.")});
    steps.push_back({C, s("PostalAddress2"), Test::ShorterThan, 60, converts(C, {s("PostalAddress2")}, text(128), text(60)),
                     {}, s("Endret lengde på Postadresse2.")});
    steps.push_back({C, s("Email"), Test::ShorterThan, 70, converts(C, {s("Email")}, text(128), text(60)), {},
                     s("Endret lengde på E-postadresse.")});
    // Address1 decides for all four address columns.
    steps.push_back({C, s("Address1"), Test::ShorterThan, 60,
                     converts(C, {s("Address1"), s("Address2"), s("Address3"), s("Address4")}, text(128), text(60)), {},
                     s("Endret lengde på Adressefelter.")});
    steps.push_back(missing(O, "DifferenceAccount", F::Long, 0, "UPDATE Options SET DifferenceAccount = 0",
                            "Satt inn konto for differanser i innstillinger."));
    steps.push_back({QStringLiteral("PendingFiles"), s("WorkFile"), Test::Missing, 0,
                     [](Upgrader &u) { u.createTable(QStringLiteral("PendingFiles")); }, {},
                     s("Satt inn tabell for filer fra dagsoppgjør som venter på levering.")});
    steps.push_back({QStringLiteral("PendingOrders"), s("SalesID"), Test::Missing, 0,
                     [](Upgrader &u) { u.createTable(QStringLiteral("PendingOrders")); }, {},
                     s("Satt inn tabell for ordre som venter på å bli skrevet til ordrefilen.")});
    steps.push_back({QStringLiteral("CardPayments"), s("State"), Test::Missing, 0,
                     [](Upgrader &u) { u.createTable(QStringLiteral("CardPayments")); }, {},
                     s("Satt inn tabell for kortbetalinger som venter på å bli bokført.")});
    steps.push_back(missing(QStringLiteral("CardPayments"), "Due", F::Double, 0, nullptr,
                            "Satt inn beløpet salget skyldte på kortbetalinger som venter på å bli bokført."));
    steps.push_back(missing(QStringLiteral("CardPayments"), "Handled", F::Date, 0, nullptr,
                            "Satt inn merke for kortbetalinger som er sjekket på terminalen og ikke skal bokføres."));
    // The start looks for this till's unfinished sales by the kind and the
    // settlement of a sale, never through every sale of the register.
    steps.push_back({S, s("SalesType"), Test::NoIndex, 0,
                     [=](Upgrader &u) {
                         // The look-up is repeated because stepDue() also reports a step as due
                         // when its own look-up failed. run() covers both calls.
                         u.run([&] {
                             if (!u.db().indexExists(S, QStringLiteral("SalesType")))
                                 u.db().AppendIndex(S, salesTypeIndex());
                         });
                     },
                     {}, {}});
    // An SAP company's account codes are texts: the accounts of the settings
    // become texts, the numbers they hold kept as their texts.
    steps.push_back({O, s("CashAccount"), Test::SapLong, 0,
                     converts(O, sapTextAccountColumns(), text(50), text(50)), {},
                     s("Endret type på kontoene i innstillinger til tekst for SAP.")});
    return steps;
}

const std::vector<Step> &steps()
{
    // Built on first use and kept. UseSAP is not read while building but when a step is tested or
    // run, so the list serves either mode.
    static const std::vector<Step> all = makeSteps();
    return all;
}

// The step's test; a column or table that cannot be read makes the step run.
bool stepDue(Upgrader &u, const Step &step)
{
    // Stays true when run() passes over a failure, which is how Missing works: its case below is
    // reached only if the column could be read, and then sets false.
    bool due = true;
    // Handled apart, since step.column is an index name here and Field() would look for a column.
    if (step.test == Test::NoIndex) {
        u.run([&] { due = !u.db().indexExists(step.table, step.column); });
        return due;
    }
    u.run([&] {
        const ColumnSpec c = u.db().Field(step.table, step.column);
        switch (step.test) {
        case Test::NotType:
            due = c.type != FieldType(step.arg);
            break;
        case Test::AtMostSize:
            // With arg 50 a column of 50 is due here, whereas ShorterThan with arg 60 leaves a
            // column of 60 alone.
            due = c.size <= step.arg;
            break;
        case Test::ShorterThan:
            due = c.size < step.arg;
            break;
        case Test::Missing:
            due = false;
            break;
        case Test::SapLong:
            due = gs().UseSAP && c.type == FieldType::Long;
            break;
        case Test::NoIndex:
            break;
        }
    });
    return due;
}

// Adds one row to an empty Tax table and leaves a table with rows alone. It uses the global
// cursor, so it must run before reopenConnections() releases it; with no cursor the error is
// passed over and no row is added.
void defaultTaxRow(Upgrader &u)
{
    u.run([&] {
        Recordset &tax = u.cursor(gs().rsTax);
        if (tax.RecordCount() > 0)
            return;
        u.inTransaction([&] {
            tax.AddNew();
            // The tax code column is a text in SAP mode and a Long otherwise, so the value must
            // have the matching type.
            tax.setValue(QStringLiteral("TaxCode"), gs().UseSAP ? Value(QStringLiteral("U1")) : Value(3));
            tax.setValue(QStringLiteral("Description"), Value(QStringLiteral("Pliktig")));
            tax.setValue(QStringLiteral("Rate"), Value(24));
            tax.Update();
        });
    });
}

// The counter value the next Sales row gets, read without taking it.
qint64 nextRevID(Recordset &sales)
{
    sales.AddNew();
    const qint64 next = sales.value(QStringLiteral("RevID")).toInteger();
    sales.CancelUpdate();
    return next;
}

// Brings the counter RevID past the highest receipt number, so the next sale
// (which takes its counter value as its number) follows the last one. The
// counter is moved with a row that is added and taken away again, so no
// receipt number is used twice.
void reconcileReceiptNumbers(Upgrader &u)
{
    Recordset *sales = nullptr;
    qint64 id = 0, rev = 0;
    u.run([&] {
        Recordset &rs = u.cursor(gs().rsSales);
        // A run() of its own, so that a missing index is passed over without leaving the outer
        // one; MoveLast() then works in whatever order the cursor has.
        u.run([&] { rs.setIndex(QStringLiteral("PrimaryKey")); });
        // The last sale is enough: an empty table has none (counting the
        // rows would read every sale of the register).
        try {
            rs.MoveLast();
        } catch (const DbError &e) {
            if (e.number() != DbErr::NoCurrentRow)
                throw;
            return;
        }
        // Both are cut to 32 bits but held in 64, so the subtraction below cannot overflow.
        rev = qint32(rs.value(QStringLiteral("RevID")).toInteger());
        id = qint32(rs.value(QStringLiteral("ID")).toInteger());
        sales = &rs;
    });
    if (!sales)
        return;

    // For example ID 700000 with RevID 150000 differs by 550000: the operator is told, nothing is
    // changed and the upgrade goes on.
    if (id - rev > 500000) {
        prompt().messageBox(
            QString::fromUtf8("Forskjellen mellom RevisjonsID og ID er for stor for konvertering. Det er ikke vesentlig "
                              "dersom man kjører frittstående kasser men kan gi problemer i nettverk.\n\n"
                              "Kontakt din forhandler for å få hjelp til å konvertere databasen manuelt."),
            MsgButtons::OK, MsgIcon::Exclamation, gs().AppTitle);
        return;
    }
    if (rev >= id)
        return;

    // Once the counter has passed the last receipt number, an earlier start
    // reconciled it: there is nothing to do or to list.
    qint64 next = 0;
    u.run([&] {
        if (nextRevID(*sales) > id)
            return;
        // With the last sale at ID 120 and RevID 100, and the counter about to give 101, a row
        // with RevID 120 is written and deleted; the next value is then 121.
        u.inTransaction([&] {
            sales->AddNew();
            sales->setValue(QStringLiteral("RevID"), Value(id));
            sales->Update();
            // Moves the cursor onto the row just added. Without this Delete() could take the row
            // the cursor stood on before, which is a real sale.
            sales->setBookmark(sales->LastModified());
            sales->Delete();
        });
        next = nextRevID(*sales);
    });
    // Zero means the counter was already past the last number, or the change failed and was passed
    // over, so no lines are listed.
    if (next == 0)
        return;
    u.addLine(QString::fromUtf8("Det er nå lagt inn nye tomme salg for å avstemme"));
    u.addLine(QStringLiteral("ID og RevID. Neste Bongnr skal nå bli ") + QString::number(next));
}

// Passwords moved from an older till are in a form that never matches: the
// list says so, and how the shop's administrator sets them again. The
// till's own screens offer no way past them.
void listOldPasswords(Upgrader &u)
{
    bool any = false;
    // Only a note: a table or column that cannot be read has nothing to note.
    try {
        // The numbers in roles below are positions in this SELECT, so the two must keep the same
        // order.
        auto rs = u.db().OpenRecordset(QStringLiteral("SELECT AdministratorPWD, SuperuserPWD FROM Options"),
                                       std::vector<Value>{}, dbOpenSnapshot);
        if (rs->Eof())
            return;
        const std::pair<int, const char *> roles[] = {{0, "administrator"}, {1, "superbruker"}};
        for (const auto &[column, role] : roles) {
            const Value stored = rs->value(column);
            if (isBlankPassword(stored) || isPasswordHash(stored.toText()))
                continue;
            u.addLine(QString::fromUtf8("Passordet for %1 er lagret i en eldre form og må settes på nytt.")
                          .arg(QLatin1String(role)));
            any = true;
        }
    } catch (const DbError &) {
        return;
    }
    if (any)
        u.addLine(QString::fromUtf8("Det gjøres på maskinen med brastelpos-setup --set-password."));
}

void releaseCursors()
{
    GlobalState &g = gs();
    for (auto *member : {&g.rsTax, &g.rsProducts, &g.rsPriceMatrix, &g.rsCustomers, &g.rsSelBuy, &g.rsSales,
                         &g.rsSalesLines, &g.rsOptions}) {
        // Null is tested first, since operator-> on an empty TableCursorSlot raises error 91.
        if (*member && (*member)->isOpen())
            (*member)->Close();
        member->reset();
    }
}

void reopenConnections(Upgrader &u)
{
    // The cursors read through the connection, so they go before it is closed. They stay unset
    // until OpenTables(), which is why the steps use db() and not the cursors.
    releaseCursors();
    u.run([] {
        if (gs().db)
            CloseConnections();
    });
    // Not under run(): without an open database no step can work, so even a number that handle()
    // would pass over stops the upgrade.
    try {
        OpenConnections();
    } catch (const DbError &e) {
        throw StepFailed{e};
    }
}

void runStep(Upgrader &u, const Step &step)
{
    // Tested before the transaction begins, so a SubProducts table created during the test is not
    // undone with the step.
    if (!stepDue(u, step))
        return;
    // Change and follow-up stand or fall together: if the follow-up stops the step, the new column
    // goes too, and the next start finds the step due again.
    u.inTransaction([&] {
        step.change(u);
        if (!step.followUp.isEmpty())
            u.execute(step.followUp);
    });
    if (!step.line.isEmpty())
        u.addLine(step.line);
}

} // namespace

int upgradeStepCount()
{
    return int(steps().size());
}

QString upgradeStepLine(int step)
{
    // Steps are numbered from 1. An empty text means a number out of range or a step without a
    // line.
    if (step < 1 || step > upgradeStepCount())
        return QString();
    return steps()[step - 1].line;
}

// Returns true when the list was walked to its end, also if single failures were passed over. On
// false start() shows its own message and ends the program.
bool UpgradeDatabase(const UpgradeListener &list)
{
    Upgrader u(list);

    try {
        // These two need the cursors that OpenTables() set, so they come before the first
        // reopening.
        defaultTaxRow(u);
        reconcileReceiptNumbers(u);
        // Releases the cursors, so none of them is open on a table that a step rebuilds.
        reopenConnections(u);
        for (const Step &step : steps())
            runStep(u, step);
        reopenConnections(u);
        OpenTables();
        listOldPasswords(u);
    } catch (const ConversionFailed &f) {
        prompt().messageBox(
            QString::fromUtf8("Fant feil i konvertering av felter. Er det satt riktig regnskapssystem i .ini-filen?\n\n ")
                + QString::number(f.error.number()) + QStringLiteral(" - ") + f.error.description(),
            MsgButtons::OK, MsgIcon::Critical, gs().AppTitle);
        // The failed step has been undone by now; the steps before it keep their changes.
        EndProgram(1);
    } catch (const StepFailed &f) {
        prompt().messageBox(QStringLiteral(" ") + QString::number(f.error.number()) + QStringLiteral(" - ")
                                + f.error.description() + QStringLiteral("\nUpgradeDatabase"),
                            MsgButtons::OK, MsgIcon::None, DefaultCaption);
        return false;
    }
    return true;
}

} // namespace br
