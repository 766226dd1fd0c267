#include "VismaFirmNo.h"

#include "AccountingServer.h"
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
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class VismaFirmNoServerTest : public ::testing::Test
{
protected:
    // The server's connection string to the database of that name.
    QString connectTo(const QString &database) const
    {
        QString s = server.connectString();
        return s.replace(T("Database=") + server.database() + u';', T("Database=") + database + u';');
    }

    QString find(const QString &connectString)
    {
        return findVismaFirmNo(connectString, [this](const QString &text) { notices << text; });
    }

    AccountingServer &server = AccountingServer::instance();
    QStringList notices;
};

TEST_F(VismaFirmNoServerTest, TheNumberOfTheCompanyDatabase)
{
    EXPECT_EQ(find(connectTo(T("F0001"))), T("1"));
    EXPECT_EQ(notices, (QStringList{T("Søker etter Visma-database..."), QString()}));
    // A database whose name holds no number gives no firm frame.
    EXPECT_EQ(find(server.connectString()), T("0"));
}

TEST_F(VismaFirmNoServerTest, AnyFailureGivesZero)
{
    const QString cases[] = {
        server.connectString(closedPort()),
        server.connectString(0, T("feil passord")),
        connectTo(T("F0099")), // no such database
        QString(),
    };
    for (const QString &c : cases) {
        notices.clear();
        EXPECT_EQ(find(c), T("0"));
        EXPECT_EQ(notices.size(), 2);
        EXPECT_EQ(notices.value(1), QString());
    }
}

TEST_F(VismaFirmNoServerTest, ReadAnewAtEveryRunFromTheOptions)
{
    TillDatabase till;
    till.setOption(T("ConnectStringOLEDB"), connectTo(T("F0001")));
    GetVismaFirmNo();
    EXPECT_EQ(gs().VismaFirmNo, T("1"));
    till.setOption(T("ConnectStringOLEDB"), server.connectString());
    GetVismaFirmNo();
    EXPECT_EQ(gs().VismaFirmNo, T("0"));
}

} // namespace
