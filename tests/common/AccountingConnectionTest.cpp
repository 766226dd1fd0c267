#include "accounting/AccountingConnection.h"
#include "TestHelpers.h"

#include "AccountingServer.h"
#include "OdbcDataSources.h"
#include "prompt/Hourglass.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace br;
using br::test::AccountingServer;

namespace {

using br::test::T;

TEST(AccountingConnectionRules, QtsOdbcDriverGetsTheStringAsWritten)
{
    // Qt puts "DSN=" before a name without "DRIVER=" or "SERVER=", so a data
    // source attribute goes first without its key.
    struct Case { const char *connect; const char *databaseName; };
    const Case cases[] = {
        {"Driver={PostgreSQL Unicode};Server=h;Database=d", "Driver={PostgreSQL Unicode};Server=h;Database=d"},
        {"SERVER=h;DATABASE=d;UID=u", "SERVER=h;DATABASE=d;UID=u"},
        {"visma", "visma"},
        {"DSN=visma", "visma"},
        {"dsn=visma;UID=u;PWD=p", "visma;UID=u;PWD=p"},
        {"UID=u;DSN={visma firma};PWD=p", "{visma firma};UID=u;PWD=p"},
        {"FILEDSN=/etc/visma.dsn;UID=u", "/etc/visma.dsn;UID=u"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qodbcDatabaseName(T(c.connect)), T(c.databaseName)) << c.connect;
}

TEST(AccountingConnectionRules, SecretsOfTheStringAreMaskedInAText)
{
    struct Case { const char *connect; const char *text; const char *masked; };
    const Case cases[] = {
        {"Server=h;UID=ola;PWD=s3cret", "login failed for ola with s3cret", "login failed for ola with ***"},
        {"Server=h;Password={a;b}}c}", "bad password a;b}c or {a;b}}c}", "bad password *** or ***"},
        {"DSN=x;pwd = topp ;uid=u", "topp is wrong", "*** is wrong"},
        {"Server=h;UID=u;PWD=p1", "cannot open Server=h;UID=u;PWD=p1", "cannot open ***"},
        {"Server=h;UID=u", "login failed for u", "login failed for u"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withoutSecrets(T(c.text), T(c.connect)), T(c.masked)) << c.connect;
}

TEST(AccountingConnectionRules, PostgresDriverIsAskedForTheResultInPieces)
{
    struct Case { const char *connect; const char *used; };
    const Case cases[] = {
        {"Driver={PostgreSQL Unicode};Server=h;PWD={a;b}}c}", "Driver={PostgreSQL Unicode};Server=h;PWD={a;b}}c};UseDeclareFetch=1;"},
        {"DRIVER=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;SERVER=h;", "DRIVER=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so;SERVER=h;UseDeclareFetch=1;"},
        {"Driver={PostgreSQL Unicode};Server=h;usedeclarefetch=0", "Driver={PostgreSQL Unicode};Server=h;usedeclarefetch=0"},
        {"Driver={ODBC Driver 18 for SQL Server};Server=h", "Driver={ODBC Driver 18 for SQL Server};Server=h"},
        {"DSN=visma;UID=u", "DSN=visma;UID=u"},
        {"Server=h;PWD={Driver=postgres}", "Server=h;PWD={Driver=postgres}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withResultInPieces(T(c.connect)), T(c.used)) << c.connect;
}

struct PiecesCase
{
    QString connect;
    bool adds; // UseDeclareFetch=1 is added
};

// The cases that withResultInPieces does not give as they say, a line each.
std::string piecesMismatches(const std::vector<PiecesCase> &cases)
{
    std::string out;
    for (const PiecesCase &c : cases) {
        QString expected = c.connect;
        if (c.adds)
            expected += (expected.endsWith(u';') ? QString() : T(";")) + T("UseDeclareFetch=1;");
        const QString used = withResultInPieces(c.connect);
        if (used != expected)
            out += c.connect.toStdString() + " gave " + used.toStdString() + "\n";
    }
    return out;
}

// A data source (or a file data source) gets the key where its driver is
// psqlODBC, whichever way its driver is named; the string's own value wins.
TEST(AccountingConnectionRules, ADataSourceOfPostgresDriverIsAskedForTheResultInPieces)
{
    const test::OdbcDataSources lists(T("[brpiecesName]\nDriver=PostgreSQL Unicode\n"
                                        "[brpiecesPath]\nDriver = /usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so\n"
                                        "[brpiecesOwn]\nDriver=PostgreSQL Unicode\nUseDeclareFetch=0\n"
                                        "[brpiecesOther]\nDriver=ODBC Driver 18 for SQL Server\n"));
    const QString pgFile = lists.write(T("regnskap.dsn"), T("[ODBC]\nDRIVER=PostgreSQL Unicode\nServer=h\n"));
    const QString otherFile = lists.write(T("other.dsn"), T("[ODBC]\nDRIVER=ODBC Driver 18 for SQL Server\n"));
    EXPECT_EQ(piecesMismatches({
                  {T("DSN=brpiecesName;UID=u;PWD={a;b}}c}"), true},
                  {T("brpiecesPath"), true},
                  {T("UID=u;DSN={brpiecesName};"), true},
                  {T("FILEDSN=") + pgFile + T(";UID=u"), true},
                  // The data source's own value gives way to the string's.
                  {T("DSN=brpiecesOwn"), true},
                  {T("DSN=brpiecesName;usedeclarefetch=0"), false},
                  {T("DSN=brpiecesOther;UID=u"), false},
                  {T("FILEDSN=") + otherFile, false},
                  {T("DSN=brpiecesMissing"), false},
              }),
              "");
}

// A name of the driver list that does not say which driver it is, in the
// string or a data source, is judged by its library. unixODBC reads where
// its driver list is (ODBCSYSINI) once a process, so a list of the test's
// own is read in a new process.
TEST(AccountingConnectionRules, ADriverOfTheListIsJudgedByItsLibrary)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const test::OdbcDataSources lists(
                T("[brpiecesAlias]\nDriver=Regnskap\n[brpiecesOther]\nDriver=SQL Server\n"),
                T("[Regnskap]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so\n"
                  "[SQL Server]\nDriver=/opt/microsoft/msodbcsql18/lib64/libmsodbcsql-18.4.so.1.1\n"));
            const std::string wrong = piecesMismatches({
                {T("DSN=brpiecesAlias;UID=u"), true},
                {T("Driver={Regnskap};Server=h"), true},
                {T("DSN=brpiecesOther;UID=u"), false},
                {T("Driver={SQL Server};Server=h"), false},
            });
            std::fputs(wrong.c_str(), stderr);
            std::exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class AccountingConnectionTest : public ::testing::Test
{
protected:
    AccountingServer &server = AccountingServer::instance();
    AccountingConnection cn;
};

TEST(AccountingConnectionRules, AConnectionIsNamedWithItsPasswordsMasked)
{
    struct Case { const char *connect; const char *masked; };
    const Case cases[] = {
        {"Driver={PostgreSQL Unicode};Server=h;UID=ola;PWD={a;b}}c};Port=5",
         "Driver={PostgreSQL Unicode};Server=h;UID=ola;PWD=***;Port=5"},
        {"DSN=visma;Password=topp", "DSN=visma;Password=***"},
        {"dsn=x; pwd = s3cret ;uid=u", "dsn=x; pwd =***;uid=u"},
        {"Server=h;UID=u", "Server=h;UID=u"},
        {"visma", "visma"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maskedConnectString(T(c.connect)), T(c.masked)) << c.connect;
}

TEST_F(AccountingConnectionTest, ReadsRowsWithTheirTypesAndBindsParameters)
{
    cn.Open(server.connectString());
    ASSERT_TRUE(cn.isOpen());

    // An apostrophe in a bound text is only a character of the value.
    auto rs = cn.OpenRecordset(T("SELECT OrdNo, LnNo, ProdNo, Descr AS Description, NoInvoAb + NoFin AS Qty, "
                                 "isnull(NULL, Price) AS Price, NULL AS Nothing FROM OrdLn "
                                 "WHERE OrdNo = ? AND Descr LIKE ? ORDER BY LnNo"),
                               {Value(5001), Value(T("%'Ekstra'"))});
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    EXPECT_EQ(rs->value(T("ORDNO")), Value(qint64(5001)));
    EXPECT_EQ(rs->value(T("Description")), Value(T("Kopp 'Ekstra'")));
    EXPECT_EQ(rs->value(T("Qty")), Value(0.5));
    EXPECT_EQ(rs->value(T("Price")), Value(1234.5));
    EXPECT_TRUE(rs->value(T("Nothing")).isNull());
    EXPECT_EQ(rs->value(2), Value(T("1003")));
    EXPECT_THROW(rs->value(T("NoSuchField")), std::out_of_range);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->AbsolutePosition(), -1);
    EXPECT_THROW(rs->value(0), std::out_of_range);

    auto none = cn.OpenRecordset(T("SELECT * FROM Ord WHERE OrdNo = ?"), {Value(T("4711"))});
    EXPECT_TRUE(none->Eof());
    EXPECT_EQ(none->RecordCount(), 0);
}

TEST_F(AccountingConnectionTest, AFailedQueryIsAnErrorAndTheConnectionGoesOn)
{
    cn.Open(server.connectString());
    try {
        cn.OpenRecordset(T("SELECT * FROM NoSuchTable"));
        ADD_FAILURE() << "no error";
    } catch (const AccountingError &e) {
        const QString d = e.description();
        EXPECT_TRUE(d.startsWith(T("Regnskapsdatabasen kunne ikke utføre spørringen eller lese radene. Kontroller at "
                                   "spørringen er riktig")))
            << d.toStdString();
        EXPECT_TRUE(d.section(u'\n', 1).contains(T("nosuchtable"), Qt::CaseInsensitive)) << d.toStdString();
    }
    EXPECT_EQ(cn.OpenRecordset(T("SELECT count(*) FROM Ord"))->value(0), Value(qint64(2)));
    cn.Close();
    EXPECT_FALSE(cn.isOpen());
    EXPECT_THROW(cn.OpenRecordset(T("SELECT 1")), AccountingError);
}

// The operator reads a Norwegian sentence on what failed and what to check
// first, and the driver's own text on the lines after it, without the tab
// that drivers put before a continued line.
TEST_F(AccountingConnectionTest, ARefusedLoginLeadsInNorwegianAndNamesNoSecret)
{
    struct Case { const char *name; QString connect; const char *lead; const char *detail; };
    const Case cases[] = {
        {"wrong password", server.connectString(0, T("Feil;Pass")),
         "Kan ikke koble til regnskapsdatabasen: brukernavnet eller passordet", "password authentication failed"},
        {"no server", server.connectString(1), "Kan ikke koble til regnskapsdatabasen. Kontroller at databaseserveren kjører",
         "127.0.0.1"},
        {"unknown driver", T("Driver={No Such Driver};Server=h;UID=u;PWD=Skjult99"),
         "Kan ikke koble til regnskapsdatabasen: datakilden eller driveren", "No Such Driver"},
        {"unknown data source", T("DSN=nosuchsource;UID=u;PWD=Skjult99"),
         "Kan ikke koble til regnskapsdatabasen: datakilden eller driveren", "Data source name not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            cn.Open(c.connect);
            ADD_FAILURE() << "no error";
        } catch (const AccountingError &e) {
            const QString d = e.description();
            const QStringList lines = d.split(u'\n');
            ASSERT_GE(lines.size(), 2) << d.toStdString();
            EXPECT_TRUE(lines.first().startsWith(T(c.lead))) << e.nativeCode().toStdString() << " " << d.toStdString();
            EXPECT_TRUE(lines.mid(1).join(u'\n').contains(T(c.detail))) << d.toStdString();
            EXPECT_FALSE(d.contains(u'\t')) << d.toStdString();
            EXPECT_FALSE(d.contains(T("Hemmelig")) || d.contains(T("Feil;Pass")) || d.contains(T("Skjult99")))
                << d.toStdString();
            EXPECT_FALSE(QString::fromStdString(e.what()).contains(T("Skjult99")));
        }
        EXPECT_FALSE(cn.isOpen());
    }
}

TEST_F(AccountingConnectionTest, ADataSourceNameWithItsOwnAttributes)
{
    // A data source of the user's ODBC settings, given with the login.
    QTemporaryDir dir;
    const QString ini = dir.filePath(T("odbc.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[brvisma]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%1\nDatabase=visma\n")
                .arg(server.port())
                .toUtf8());
    f.close();
    const QByteArray before = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(ini));
    QString pwd = server.password();
    pwd.replace(T("}"), T("}}"));
    EXPECT_NO_THROW(cn.Open(T("UID=brtest;DSN=brvisma;PWD={") + pwd + T("}")));
    EXPECT_TRUE(cn.isOpen());
    if (before.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", before);
}

TEST_F(AccountingConnectionTest, TheLoginTimeOutEndsTheWaitForASilentServer)
{
    // A port that takes the connection and never answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    AccountingConnection quick(1);
    QElapsedTimer clock;
    clock.start();
    try {
        quick.Open(server.connectString(ntohs(addr.sin_port)));
        ADD_FAILURE() << "no error";
    } catch (const AccountingError &e) {
        EXPECT_TRUE(e.timedOut());
        EXPECT_EQ(e.description(), T("Regnskapsdatabasen svarte ikke innen 1 sekund da forbindelsen skulle åpnes."));
    }
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(quick.isOpen());
    ::close(fd);
}

TEST_F(AccountingConnectionTest, AStatementOnALockedTableIsCancelledAtTheLimitAndTheConnectionGoesOn)
{
    // The lock's connection is made first, so a server that has just started
    // is warm when the limit counts.
    std::optional<test::TableLock> lock(std::in_place, server.connectString(), T("OrdLn"));
    AccountingConnection quick(2);
    quick.Open(server.connectString());

    // The window thread goes on with its timers meanwhile, under the hourglass.
    int ticks = 0;
    bool hourglass = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        hourglass = hourglass && Hourglass::shown();
    });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    try {
        quick.OpenRecordset(T("SELECT count(*) FROM OrdLn WHERE OrdNo = ?"), {Value(5001)});
        ADD_FAILURE() << "no error";
    } catch (const AccountingError &e) {
        EXPECT_TRUE(e.timedOut());
        EXPECT_EQ(e.description(),
                  T("Regnskapsdatabasen svarte ikke på spørringen innen 2 sekunder, og spørringen er avbrutt."));
    }
    const qint64 waited = clock.elapsed();
    timer.stop();
    EXPECT_GE(waited, 1900);
    EXPECT_LT(waited, 1000 * (2 + AccountingConnection::CancelGrace));
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(hourglass);
    EXPECT_FALSE(Hourglass::shown());

    // The cancel left the connection open: other tables answer, and the
    // table itself once the lock is gone.
    ASSERT_TRUE(quick.isOpen());
    EXPECT_EQ(quick.OpenRecordset(T("SELECT count(*) FROM Ord"))->value(0), Value(qint64(2)));
    lock.reset();
    EXPECT_EQ(quick.OpenRecordset(T("SELECT count(*) FROM OrdLn WHERE OrdNo = ?"), {Value(5001)})->value(0),
              Value(qint64(4)));
}

TEST_F(AccountingConnectionTest, AStatementWithinTheLimitWaitsForTheLock)
{
    AccountingConnection patient(5);
    patient.Open(server.connectString());
    std::optional<test::TableLock> lock(std::in_place, server.connectString(), T("OrdLn"));
    QTimer::singleShot(300, [&] { lock.reset(); });
    EXPECT_EQ(patient.OpenRecordset(T("SELECT count(*) FROM OrdLn"))->value(0), Value(qint64(5)));
    EXPECT_FALSE(lock.has_value());
}

// Rows still being read when the limit comes stop there, whether the driver
// holds the whole result or fetches it in pieces from the server (where a
// cancel between two pieces would close the result under the rows being
// read); the call tells it as a time-out and the connection goes on.
TEST_F(AccountingConnectionTest, RowsStillBeingReadAtTheLimitStopAndTheConnectionGoesOn)
{
    class SlowReader : public AccountingRowReader
    {
    public:
        void columns(const QStringList &, const std::vector<QMetaType> &) override {}
        void row(std::vector<Value> &) override
        {
            ++rows;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::atomic<int> rows = 0;
    };
    const char *const fetches[] = {"", "UseDeclareFetch=1;Fetch=10;"};
    for (const char *fetch : fetches) {
        SCOPED_TRACE(fetch);
        // A small result, sent at once, read slowly: the limit comes while
        // its rows are being read.
        AccountingConnection quick(2);
        quick.Open(server.connectString() + T(fetch));
        const auto reader = std::make_shared<SlowReader>();
        QElapsedTimer clock;
        clock.start();
        try {
            quick.ReadRows(T("SELECT i, repeat('x', 100) FROM generate_series(1, 5000) AS i"), reader);
            ADD_FAILURE() << "no error";
        } catch (const AccountingError &e) {
            EXPECT_TRUE(e.timedOut()) << e.description().toStdString();
        }
        EXPECT_LT(clock.elapsed(), 1000 * (2 + AccountingConnection::CancelGrace));
        EXPECT_GT(reader->rows, 0);
        EXPECT_LT(reader->rows, 5000);
        ASSERT_TRUE(quick.isOpen());
        EXPECT_EQ(quick.OpenRecordset(T("SELECT count(*) FROM Ord"))->value(0), Value(qint64(2)));
    }
}

} // namespace
