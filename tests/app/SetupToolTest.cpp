#include "devices/BaxiCtrl.h"
#include "devices/BaxiSimulator.h"
#include "db/Database.h"
#include "core/GlobalState.h"
#include "base/INIClass.h"
#include "core/Login.h"
#include "core/NewDatabase.h"
#include "TestHelpers.h"
#include "erp/Company.h"
#include "erp/Items.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>

namespace br {
namespace {

using test::T;

// The shop's administrator sets the passwords again on the machine, with the
// set-up tool, when they are in a form no login can match.
class SetupTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        CreateNewDatabase(database());
        Database db;
        db.open(database());
        db.Execute(T("UPDATE Options SET AdministratorPWD = ?, SuperuserPWD = ?"), {Value(T("ÿþý")), Value(T("Zq"))},
                   dbFailOnError);
    }

    QString database() const { return data.filePath(T("BrastelPOS.mdb")); }

    int setPassword(const QString &role, const QByteArray &typed, QString *output = nullptr)
    {
        QProcess tool;
        tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), {T("--set-password"), role, data.path()});
        tool.write(typed);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(60000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
        return tool.exitCode();
    }

    QString stored(const char *column)
    {
        Database db;
        db.open(database(), Database::OpenMode::ReadOnly);
        return db.OpenRecordset(T("SELECT %1 FROM Options").arg(QLatin1String(column)), dbOpenSnapshot)->value(0).toText();
    }

    QTemporaryDir data;
};

TEST_F(SetupTool, SetsEachPasswordAgainAsALoginMatchesIt)
{
    EXPECT_EQ(setPassword(T("administrator"), T("Ny sjef æøå\n").toLocal8Bit()), 0);
    EXPECT_TRUE(PasswordMatches(T("Ny sjef æøå"), stored("AdministratorPWD")));
    EXPECT_EQ(stored("SuperuserPWD"), T("Zq"));

    // A blank superuser password removes it.
    EXPECT_EQ(setPassword(T("superuser"), "\n"), 0);
    EXPECT_TRUE(stored("SuperuserPWD").isEmpty());
}

TEST_F(SetupTool, RefusesABlankAdministratorAndAnUnknownRole)
{
    QString said;
    EXPECT_EQ(setPassword(T("administrator"), "  \n", &said), 1);
    EXPECT_TRUE(said.contains(T("cannot be blank"))) << said.toStdString();
    EXPECT_EQ(setPassword(T("kasserer"), "x\n"), 1);
    EXPECT_EQ(setPassword(T("administrator"), ""), 1); // no input at all
    EXPECT_EQ(stored("AdministratorPWD"), T("ÿþý"));
}

// The set-up makes the data folder closed to other users, or shared with a
// group, whatever the umask it runs under; the settings file and the
// database in it follow the folder. A folder that is there is only changed
// for a group, and a warning names one that others can enter.
TEST(SetupToolFolder, MakesTheDataFolderClosedOrSharedWithAGroup)
{
    const struct group *own = ::getgrgid(::getegid());
    ASSERT_TRUE(own);
    const QString group = QString::fromLocal8Bit(own->gr_name);
    struct Case
    {
        mode_t umask;
        bool withGroup;
        mode_t before; // 0: no folder yet
        test::FileMode folder;
        test::FileMode files;
        const char *said;
    };
    const Case cases[] = {
        {000, false, 0, 0700, 0600, "Data folder created"},
        {022, false, 0, 0700, 0600, "Data folder created"},
        {000, true, 0, 02770, 0660, "Data folder created, shared with the group"},
        {022, true, 0, 02770, 0660, "Data folder created, shared with the group"},
        {022, true, 0755, 02770, 0660, "Data folder kept, shared with the group"},
        {022, false, 0755, 0755, 0600, "Other users can enter it (mode 755)"},
        {022, false, 02770, 02770, 0660, "Data folder kept:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("umask %1%2, folder before: %3")
                         .arg(QString::number(c.umask, 8), c.withGroup ? QStringLiteral(", --group") : QString(),
                              c.before ? QString::number(c.before, 8) : QStringLiteral("none"))
                         .toStdString());
        QTemporaryDir parent;
        const QString data = parent.filePath(T("data"));
        if (c.before) {
            ASSERT_TRUE(QDir().mkdir(data));
            ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), c.before), 0);
        }
        QStringList args{T("--create-sample")};
        if (c.withGroup)
            args << T("--group") << group;
        QProcess tool;
        {
            test::UmaskScope mask(c.umask);
            tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), args << data);
            ASSERT_TRUE(tool.waitForFinished(60000));
        }
        const QString said = QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
        ASSERT_EQ(tool.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.said))) << said.toStdString();
        EXPECT_EQ(test::modeOf(data), c.folder);
        QStringList files = QDir(data).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        EXPECT_EQ(files, (QStringList{T("BrastelPOS.ini"), T("BrastelPOS.mdb"), T("baxi.ini")}));
        EXPECT_EQ(test::modeOf(data + T("/BrastelPOS.ini")), c.files);
        EXPECT_EQ(test::modeOf(data + T("/baxi.ini")), c.files);
        EXPECT_EQ(test::modeOf(data + T("/BrastelPOS.mdb")), c.files);
    }
}

TEST(SetupToolFolder, RefusesAGroupThatIsNotThere)
{
    QTemporaryDir parent;
    QProcess tool;
    tool.start(QString::fromUtf8(BR_SETUP_PROGRAM),
               {T("--create-sample"), T("--group"), T("ingen-slik-gruppe"), parent.filePath(T("data"))});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(tool.readAllStandardError().contains("there is no group ingen-slik-gruppe"));
    EXPECT_FALSE(QFileInfo::exists(parent.filePath(T("data"))));
}

// The sample register has the card terminal on; its data folder says that
// the simulator stands in for it, and how it answers.
TEST(SetupToolSample, NamesTheCardTerminalSimulatorAndGivesItsAnswers)
{
    QTemporaryDir data;
    QProcess tool;
    tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), {T("--create-sample"), data.path()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    resetGlobalState();
    gs().INI = std::make_unique<INIClass>();
    gs().INI->setFileName(data.filePath(T("BrastelPOS.ini")));
    ReadSettings();
    EXPECT_EQ(configuredCardTerminal(), CardTerminalModule::Simulator);
    const QString answers = baxiSettingsFile(gs().Datapath);
    EXPECT_EQ(QFileInfo(answers).absolutePath(), QFileInfo(data.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(answers));
    const BaxiSimulatorSettings s = readBaxiSimulatorSettings(answers);
    EXPECT_EQ(s.answer, BaxiSimulatorSettings::Answer::Approved);
    EXPECT_EQ(s.answerDelay, 3.0);
    resetGlobalState();

    Database db;
    db.open(data.filePath(T("BrastelPOS.mdb")), Database::OpenMode::ReadOnly);
    EXPECT_EQ(db.OpenRecordset(T("SELECT BAXI FROM Options"), dbOpenSnapshot)->value(0).toInteger(), -1);
    EXPECT_EQ(db.OpenRecordset(T("SELECT AutoNewLine FROM Options"), dbOpenSnapshot)->value(0).toInteger(), -1)
        << "a new shop's entry line is emptied after each line";
}

// The empty shop is the sample's folder without the sample: the settings
// file names the folder and no card terminal, and the database holds the
// settings row and the standard tax codes, nothing of the sample.
TEST(SetupToolEmpty, MakesAShopWithTheSettingsAndTheTaxCodesOnly)
{
    QTemporaryDir parent;
    const QString data = parent.filePath(T("data"));
    QProcess tool;
    tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), {T("--create-empty"), data});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(test::modeOf(data), test::FileMode(0700));
    QStringList files = QDir(data).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    EXPECT_EQ(files, (QStringList{T("BrastelPOS.ini"), T("BrastelPOS.mdb")}));

    resetGlobalState();
    gs().INI = std::make_unique<INIClass>();
    gs().INI->setFileName(QDir(data).filePath(T("BrastelPOS.ini")));
    ReadSettings();
    EXPECT_EQ(QFileInfo(gs().Datapath).absoluteFilePath(), QFileInfo(data).absoluteFilePath());
    EXPECT_EQ(configuredCardTerminal(), CardTerminalModule::None);
    resetGlobalState();

    Database db;
    db.open(QDir(data).filePath(T("BrastelPOS.mdb")), Database::OpenMode::ReadOnly);
    const auto scalar = [&](const char *sql) { return db.OpenRecordset(T(sql), dbOpenSnapshot)->value(0); };
    EXPECT_EQ(scalar("SELECT group_concat(TaxCode || '=' || Rate, ' ') FROM (SELECT * FROM Tax ORDER BY TaxCode)")
                  .toText(),
              T("3=25.0 5=0.0 6=0.0 31=15.0 33=12.0"));
    EXPECT_EQ(scalar("SELECT (SELECT COUNT(*) FROM Products) + (SELECT COUNT(*) FROM Customers) + (SELECT COUNT(*) "
                     "FROM PriceMatrix) + (SELECT COUNT(*) FROM SelBuy)")
                  .toInteger(),
              0);
    EXPECT_TRUE(scalar("SELECT DefaultCustomerID FROM Options").isNull());
    EXPECT_EQ(scalar("SELECT DefaultVATCode FROM Options").toText(), T("3"));
    EXPECT_EQ(scalar("SELECT BAXI FROM Options").toInteger(), 0);
    EXPECT_EQ(scalar("SELECT AutoNewLine FROM Options").toInteger(), -1)
        << "a new shop's entry line is emptied after each line";

    // The sample's folder is never made over an empty shop's.
    QProcess sample;
    sample.start(QString::fromUtf8(BR_SETUP_PROGRAM), {T("--create-sample"), data});
    ASSERT_TRUE(sample.waitForFinished(60000));
    EXPECT_TRUE(sample.readAllStandardOutput().contains("Database kept"));
}

// Each till of a shop with registers of its own starts its new customers
// where the set-up tool is told to, so two tills never make one number.
TEST(SetupToolEmpty, StartsTheTillsCustomerNumbersWhereItIsTold)
{
    struct Case
    {
        const char *first;
        int exitCode;
        qint64 next; // Options.NextCustomerNo of the new database; -1: none made
    };
    // 0: this till makes no customers.
    for (const Case &c : {Case{"30000", 0, 30000}, Case{"0", 0, 0}, Case{"-1", 1, -1}, Case{"3e4", 1, -1},
                          Case{"2147483647", 1, -1}}) {
        SCOPED_TRACE(c.first);
        QTemporaryDir parent;
        const QString data = parent.filePath(T("data"));
        QProcess tool;
        tool.start(QString::fromUtf8(BR_SETUP_PROGRAM),
                   {T("--create-empty"), T("--first-customer"), QString::fromLatin1(c.first), T("--group"),
                    QString::fromLocal8Bit(::getgrgid(::getegid())->gr_name), data});
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), c.exitCode) << tool.readAllStandardError().toStdString();
        if (c.next < 0) {
            EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath(T("BrastelPOS.mdb"))));
            continue;
        }
        Database db;
        db.open(QDir(data).filePath(T("BrastelPOS.mdb")), Database::OpenMode::ReadOnly);
        EXPECT_EQ(db.OpenRecordset(T("SELECT NextCustomerNo FROM Options"), dbOpenSnapshot)->value(0).toInteger(),
                  c.next);
    }
}

// A second till on a shared data folder: its own settings file, in a folder
// of its own, with its own name and the shared folder as its data; the
// database there is kept. A name no sale can carry is refused.
TEST(SetupToolEmpty, MakesEachTillOnASharedFolderItsOwnSettings)
{
    QTemporaryDir parent;
    const QString data = parent.filePath(T("data"));
    const QString second = parent.filePath(T("kasse2"));
    const auto run = [&](const QStringList &args) {
        QProcess tool;
        tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), args);
        EXPECT_TRUE(tool.waitForFinished(60000));
        return std::make_pair(tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()));
    };
    const auto setting = [](const QString &folder, const QString &key) {
        INIClass ini;
        ini.setFileName(QDir(folder).filePath(T("BrastelPOS.ini")));
        QString value;
        ini.ReadValue(T("General"), key, value);
        return value;
    };
    ASSERT_EQ(run({T("--create-empty"), data}).first, 0);
    EXPECT_EQ(setting(data, T("PointID")), T("Kasse 1"));
    const QByteArray database = test::fileBytes(QDir(data).filePath(T("BrastelPOS.mdb")));

    const auto [status, said] = run({T("--create-empty"), T("--point-id"), T("Kasse 2"), T("--settings"), second, data});
    ASSERT_EQ(status, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(T("Settings folder created: ") + second)) << said.toStdString();
    EXPECT_EQ(setting(second, T("PointID")), T("Kasse 2"));
    EXPECT_EQ(setting(second, T("Datapath")), QDir(data).absolutePath());
    EXPECT_EQ(setting(data, T("PointID")), T("Kasse 1"));
    EXPECT_EQ(test::fileBytes(QDir(data).filePath(T("BrastelPOS.mdb"))), database);
    EXPECT_FALSE(QFileInfo::exists(QDir(second).filePath(T("BrastelPOS.mdb"))));

    // The first till's settings are kept, and the tool says how to make another's.
    EXPECT_TRUE(run({T("--create-empty"), T("--point-id"), T("Kasse 3"), data}).second.contains(T("--settings <folder>")));
    EXPECT_EQ(setting(data, T("PointID")), T("Kasse 1"));

    for (const QString &bad : {T(""), T("   "), T("Kasse nummer tjueen 21"), T("Kasse\t1")}) {
        SCOPED_TRACE(bad.toStdString());
        const QString folder = parent.filePath(T("bad"));
        EXPECT_EQ(run({T("--create-empty"), T("--point-id"), bad, folder}).first, 1);
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

// A simulated accounting company for the day-end server's SAP road.
TEST(SetupToolSampleCompany, MakesACompanyThatTakesTheLogonItWasGiven)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(T("Firma.sqlite"));
    auto run = [&](const QByteArray &typed) {
        QProcess tool;
        tool.start(QString::fromUtf8(BR_SETUP_PROGRAM), {T("--create-sample-company"), T("sapsrv"), T("manager"),
                                                         T("sa"), file});
        tool.write(typed);
        tool.closeWriteChannel();
        return tool.waitForFinished(60000) ? tool.exitCode() : -1;
    };
    EXPECT_NE(run("Hemmelig1\n"), 0); // the login's password is missing
    EXPECT_FALSE(QFileInfo::exists(file));
    ASSERT_EQ(run("Hemmelig1\nDb-passord\n"), 0);
    EXPECT_NE(run("Hemmelig1\nDb-passord\n"), 0); // never over an existing company

    erp::Company company(dir.path());
    company.Server = T("sapsrv");
    company.CompanyDB = T("Firma.sqlite");
    company.DbUserName = T("sa");
    company.DbPassword = T("Db-passord");
    company.UserName = T("manager");
    company.Password = T("Hemmelig1");
    EXPECT_EQ(company.Connect(), 0) << company.GetLastError().text.toStdString();
    auto item = company.GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
    EXPECT_TRUE(item->GetByKey(T("Avrunding")));
}

} // namespace
} // namespace br
