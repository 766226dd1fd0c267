/*
 * Tests how a company's firm number is found, from the bare rule to the whole routine. The rule
 * that cuts the number out of a database name runs on a table of names. The look-up then runs
 * against a real PostgreSQL server, or against ports that refuse or ignore the client. Last,
 * GetVismaFirmNo runs with a scripted progress window and leaves its result in gs(). A failed
 * look-up gives "0" and a text that says why.
 */
#include "dayend/VismaFirmNo.h"

#include "core/FrmProgress.h"

#include "AccountingServer.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace br;
using namespace br::test;

namespace {

TEST(VismaFirmNo, CharactersTwoToSevenOfTheDatabaseName)
{
    struct Case { const char *name; const char *firmNo; };
    // Traced: "F001234567" loses its first character, the next six are "001234", and as a number
    // that is 1234. A part that is not a number as a whole gives "0", as "00A1" does, while a sign
    // and a decimal comma are accepted.
    const Case cases[] = {
        {"F0001", "1"},
        {"F0012", "12"},
        {"F001234567", "1234"},
        {"F9", "9"},
        {"visma", "0"},
        {"F", "0"},
        {"", "0"},
        {"F00A1", "0"},
        {"F-0012", "-12"},
        {"F12,5", "12"},   // rounded half to even
        {"F13,5", "14"},
        {"F999999", "999999"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firmNoFromDatabaseName(T(c.name)), T(c.firmNo)) << c.name;
}

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and the kernel picks a free port at bind; getsockname then reads
    // back which one. The socket never listens and is closed before the return, so a connection to
    // that port is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A port on 127.0.0.1 that takes a connection and never answers; closed
// with the object.
class SilentPort
{
public:
    // Listening without calling accept is enough: the kernel completes the connection from the
    // backlog, so the client gets through and then waits for a reply that does not come. That
    // brings the look-up to its time limit rather than to a refusal.
    SilentPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class VismaFirmNoServerTest : public ::testing::Test
{
protected:
    // The server's connection string to the database of that name.
    QString connectTo(const QString &database) const
    {
        QString s = server.connectString();
        // The key and the semicolon are part of the match, so the same name elsewhere in the
        // string stays as it is.
        return s.replace(T("Database=") + server.database() + u';', T("Database=") + database + u';');
    }

    // The texts pile up in notices over several calls, so a test checks or clears them between
    // look-ups. The limit is in seconds.
    VismaFirmNoLookup find(const QString &connectString, int timeLimit = 60)
    {
        return findVismaFirmNo(connectString, timeLimit, [this](const QString &text) { notices << text; });
    }

    AccountingServer &server = AccountingServer::instance();
    QStringList notices;
};

TEST_F(VismaFirmNoServerTest, TheNumberOfTheCompanyDatabase)
{
    const VismaFirmNoLookup company = find(connectTo(T("F0001")));
    EXPECT_EQ(company.firmNo, T("1"));
    EXPECT_TRUE(company.failure.isEmpty());
    // The look-up ends its progress with an empty text. This is checked before the second find,
    // which would add texts of its own.
    EXPECT_EQ(notices, (QStringList{T("Søker etter Visma-database..."), QString()}));
    // A database whose name holds no number gives no firm frame, and is no failure.
    const VismaFirmNoLookup other = find(server.connectString());
    EXPECT_EQ(other.firmNo, T("0"));
    EXPECT_TRUE(other.failure.isEmpty());
}

TEST_F(VismaFirmNoServerTest, AnyFailureGivesZeroAndSaysWhy)
{
    const SilentPort silent;
    struct Case { const char *name; QString connect; int timeLimit; const char *failure; };
    // The one-second limit is for the port that accepts and stays silent, since that look-up lasts
    // until the limit runs out.
    const Case cases[] = {
        {"no server", server.connectString(closedPort()), 60, "127.0.0.1"},
        {"wrong password", server.connectString(0, T("feil passord")), 60, "password authentication failed"},
        {"no such database", connectTo(T("F0099")), 60, "F0099"},
        {"silent server", server.connectString(silent.port()), 1,
         "Regnskapsdatabasen svarte ikke innen 1 sekund da forbindelsen skulle åpnes."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const VismaFirmNoLookup lookup = find(c.connect, c.timeLimit);
        EXPECT_EQ(lookup.firmNo, T("0"));
        EXPECT_TRUE(lookup.failure.contains(T(c.failure))) << lookup.failure.toStdString();
        EXPECT_TRUE(lookup.failure.contains(T("\nForbindelse: Driver={PostgreSQL Unicode};Server=127.0.0.1;")))
            << lookup.failure.toStdString();
        EXPECT_TRUE(lookup.failure.contains(T("PWD=***")));
        EXPECT_FALSE(lookup.failure.contains(T("feil passord")) || lookup.failure.contains(server.password()));
        // value(1) also gives an empty string when there is no second entry, so the count is what
        // shows that the closing text was sent.
        EXPECT_EQ(notices.size(), 2);
        EXPECT_EQ(notices.value(1), QString());
    }
    // No string: no frame, and nothing to tell.
    const VismaFirmNoLookup none = find(QString());
    EXPECT_EQ(none.firmNo, T("0"));
    EXPECT_TRUE(none.failure.isEmpty());
}

// GetVismaFirmNo with its progress window scripted: the window is shown
// modeless with its bar hidden, its label says what goes on while the
// connection is made, and it is unloaded again whatever the look-up found.
QString getFirmNoShowingProgress()
{
    ScriptedPrompt script;
    const ScopedPrompt scoped(script);
    QStringList whileShown;
    script
        .expectForm<FrmProgress>(T("frmProgress"),
                                 [&](FrmProgress &window) {
                                     EXPECT_FALSE(window.ProgressBar.visible());
                                     window.Label1.addChangeListener([&] {
                                         EXPECT_TRUE(window.isVisible());
                                         whileShown << window.Label1.caption();
                                     });
                                 })
        .modal(false);
    const QString failure = GetVismaFirmNo();
    script.verify();
    // One entry only: clearing the label while the window is up would add an empty caption.
    EXPECT_EQ(whileShown, QStringList{T("Søker etter Visma-database...")});
    EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
    return failure;
}

TEST_F(VismaFirmNoServerTest, ReadAnewAtEveryRunFromTheOptions)
{
    TillDatabase till;
    // F0001 comes first so that its "1" would still be there in the next step if a run without a
    // number left the old value alone.
    till.setOption(T("ConnectStringOLEDB"), connectTo(T("F0001")));
    EXPECT_EQ(getFirmNoShowingProgress(), QString());
    EXPECT_EQ(gs().VismaFirmNo, T("1"));
    till.setOption(T("ConnectStringOLEDB"), server.connectString());
    EXPECT_EQ(getFirmNoShowingProgress(), QString());
    EXPECT_EQ(gs().VismaFirmNo, T("0"));
    till.setOption(T("ConnectStringOLEDB"), server.connectString(closedPort()));
    EXPECT_FALSE(getFirmNoShowingProgress().isEmpty());
    EXPECT_EQ(gs().VismaFirmNo, T("0"));
    till.setOption(T("ConnectStringOLEDB"), QString());
    EXPECT_EQ(getFirmNoShowingProgress(), QString());
    EXPECT_EQ(gs().VismaFirmNo, T("0"));
}

} // namespace
