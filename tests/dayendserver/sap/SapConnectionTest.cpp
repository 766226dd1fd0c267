/*
 * Checks logging on to a simulated SAP company and disconnecting from it. Each test fills a set of
 * settings, queues the questions and messages it expects, and only then calls SAPConnect. The
 * expected order is the company file first, then questions for blank values, then the logon
 * itself. The outcome is read from the returned SapLogon and from the company object in sap().
 * That session is shared state outliving a single call, so it is reset between logons and after
 * each test.
 */
#include "sap/SapConnection.h"
#include "sap/SapSession.h"

#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using test::SimulatedCompany;

// The destructor body runs before the members are destroyed, so the session is dropped while the
// simulated company still exists.
class SapConnectionTest : public ::testing::Test
{
protected:
    SapConnectionTest() : prompts(script) {}
    ~SapConnectionTest() override { resetSapSession(); }

    // Every setting filled, not trusted.
    SapLogonSettings filled() const
    {
        // Filled by position, so the values must follow the field order of SapLogonSettings. The
        // leading empty string is the trusted setting, and empty means not trusted.
        return {QString(),
                QString::fromLatin1(SimulatedCompany::dbUser),
                QString::fromLatin1(SimulatedCompany::dbPassword),
                QString::fromLatin1(SimulatedCompany::server),
                QString::fromLatin1(SimulatedCompany::file),
                QString::fromLatin1(SimulatedCompany::user),
                QString::fromLatin1(SimulatedCompany::password)};
    }
    // Folds Failed and Cancelled into false; a test that must tell them apart calls logOn.
    bool connect(const SapLogonSettings &settings) { return logOn(settings) == SapLogon::LoggedOn; }
    SapLogon logOn(const SapLogonSettings &settings)
    {
        return SAPConnect(settings, company.folder(), QStringLiteral("Dagsoppgjør for BrastelPOS"));
    }

    SimulatedCompany company;
    ScriptedPrompt script;
    // Built from script, so it has to be declared after it.
    ScopedPrompt prompts;
};

TEST(SapLogonRule, TrustedUnlessEmptyZeroOrFalse)
{
    for (const char *notTrusted : {"", "0", "false", "False", "FALSE"})
        EXPECT_FALSE(SAPUseTrustedLogon(QString::fromLatin1(notTrusted))) << notTrusted;
    // Only the exact values count as no: a space before the 0 or after false makes the setting
    // trusted, and so does the word "nei".
    for (const char *trusted : {"1", "True", "ja", " ", " 0", "false ", "nei"})
        EXPECT_TRUE(SAPUseTrustedLogon(QString::fromLatin1(trusted))) << trusted;
}

TEST_F(SapConnectionTest, FilledSettingsLogOnWithoutAQuestion)
{
    EXPECT_TRUE(connect(filled()));
    ASSERT_TRUE(sap().oCompany);
    EXPECT_TRUE(sap().oCompany->Connected());
    EXPECT_EQ(sap().oCompany->language, erp::BoSuppLangs::ln_English);
    EXPECT_TRUE(sap().oCompany->Password.isEmpty()); // not kept
}

TEST_F(SapConnectionTest, BlankSettingsAreAskedForInOrderThePasswordsMasked)
{
    SapLogonSettings settings = filled();
    // Spaces alone count as blank, and the question then offers an empty default rather than the
    // spaces.
    settings.dbUser = QStringLiteral("   ");
    settings.dbPassword.clear();
    settings.userName.clear();
    settings.password.clear();
    script.expectInput("MSSQL bruker?", QString::fromLatin1(SimulatedCompany::dbUser))
        .withTitle("Pålogging").withDefault("").masked(false);
    script.expectInput("MSSQL passord?", QString::fromLatin1(SimulatedCompany::dbPassword)).withTitle("Pålogging").masked();
    script.expectInput("Bruker for SAP Business One?", QString::fromLatin1(SimulatedCompany::user)).masked(false);
    // The user name setting was cleared, so the name in this question comes from the answer just
    // before it.
    script.expectInput("Passord for 'manager'?", QString::fromLatin1(SimulatedCompany::password)).masked();
    EXPECT_TRUE(connect(settings));

    // A trusted logon asks for neither database value, blank as they are.
    resetSapSession();
    settings = filled();
    settings.useTrusted = QStringLiteral("1");
    settings.dbUser.clear();
    settings.dbPassword.clear();
    // User name and password are filled here, so no question at all is queued for this logon.
    EXPECT_TRUE(connect(settings));
}

TEST_F(SapConnectionTest, ARefusedLogonIsToldWithTheCompanysCodeAndText)
{
    SapLogonSettings settings = filled();
    settings.password.clear();
    script.expectInput("Passord for 'manager'?", QString()); // an empty answer is passed on
    script.expectMessage("Feil ved pålogging til SAP.\nSAP feilkode var -4008: Logon refused for user 'manager'",
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Dagsoppgjør for BrastelPOS");
    EXPECT_EQ(logOn(settings), SapLogon::Failed);
    ASSERT_TRUE(sap().oCompany); // left unconnected until the next logon
    EXPECT_FALSE(sap().oCompany->Connected());
}

// Cancel in any logon question ends the logon there: no later question, no
// message, no logon tried.
TEST_F(SapConnectionTest, CancelInALogonQuestionEndsTheLogon)
{
    const char *const questions[] = {"MSSQL bruker?", "MSSQL passord?", "Bruker for SAP Business One?",
                                     "Passord for 'manager'?"};
    // One answer fewer than there are questions, as the last question is only ever cancelled.
    const QString answers[] = {QString::fromLatin1(SimulatedCompany::dbUser),
                               QString::fromLatin1(SimulatedCompany::dbPassword),
                               QString::fromLatin1(SimulatedCompany::user)};
    for (int cancelled = 0; cancelled < 4; ++cancelled) {
        SCOPED_TRACE(questions[cancelled]);
        // The round before leaves an unconnected company object in the session.
        resetSapSession();
        SapLogonSettings settings = filled();
        settings.dbUser.clear();
        settings.dbPassword.clear();
        settings.userName.clear();
        settings.password.clear();
        // With cancelled at 2, both database questions are answered and the SAP user question gets
        // the cancel.
        for (int i = 0; i < cancelled; ++i)
            script.expectInput(questions[i], answers[i]);
        // No value means Cancel, unlike an empty string, which is an answer.
        script.expectInput(questions[cancelled], std::nullopt);
        EXPECT_EQ(logOn(settings), SapLogon::Cancelled);
        script.verify();
        ASSERT_TRUE(sap().oCompany);
        EXPECT_FALSE(sap().oCompany->Connected());
    }
}

// The company's file is looked for before any question, so the operator
// types no password for a logon that cannot succeed; the message names the
// file and the setting.
TEST_F(SapConnectionTest, AMissingCompanyFileIsToldBeforeAnyQuestion)
{
    // A full path is used as it stands, whereas a bare name such as Demo.sqlite is looked up in
    // the company folder.
    const QString elsewhere = company.folder() + QStringLiteral("/annet/SBO.sqlite");
    struct Case { const char *name; QString setting; QString message; };
    const Case cases[] = {
        {"blank", QStringLiteral("  "),
         QString::fromUtf8("Innstillingen SAPCompanyDatabase i 'BrastelPOS.ini' er tom, så programmet vet ikke hvilken "
                           "fil SAP-firmaets database ligger i. Skriv inn filens navn i innstillingen, og kjør "
                           "datasettet på nytt. Ingenting er overført.")},
        {"a name in the company folder", QStringLiteral("Demo.sqlite"),
         QString::fromUtf8("Finner ikke SAP-firmaets databasefil '%1', som innstillingen SAPCompanyDatabase i "
                           "'BrastelPOS.ini' nevner. Rett innstillingen eller legg filen på plass, og kjør datasettet "
                           "på nytt. Ingenting er overført.")
             .arg(QDir::toNativeSeparators(company.folder() + QStringLiteral("/Demo.sqlite")))},
        {"a full path", elsewhere,
         QString::fromUtf8("Finner ikke SAP-firmaets databasefil '%1', som innstillingen SAPCompanyDatabase")
             .arg(QDir::toNativeSeparators(elsewhere))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SapLogonSettings settings = filled();
        settings.companyDatabase = c.setting;
        // Both passwords are blank so that questions would be due if the file were not checked
        // first. With them filled, the test could not show the order.
        settings.dbPassword.clear();
        settings.password.clear();
        script.expectMessage(c.message, MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle("Dagsoppgjør for BrastelPOS");
        EXPECT_EQ(logOn(settings), SapLogon::Failed);
        script.verify();
    }
}

TEST_F(SapConnectionTest, DisconnectEndsAnOpenTransactionAsAsked)
{
    struct Case
    {
        // Without an open transaction the partner stays whatever rollBack says, so kept is 0 only
        // when both flags are true.
        bool transaction;
        bool rollBack;
        qint64 kept;
    };
    // Running total of the partners that stayed, over all rounds.
    qint64 kept = 0;
    for (const Case c : {Case{true, true, 0}, Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 1}}) {
        SCOPED_TRACE(testing::Message() << "transaction " << c.transaction << ", roll back " << c.rollBack);
        // Disconnecting empties the session, so each round needs its own logon.
        ASSERT_TRUE(connect(filled()));
        erp::Company &co = *sap().oCompany;
        if (c.transaction)
            co.StartTransaction();
        auto bp = co.GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
        // Gives each round its own code: 3000110, 3000100, 300011 and 30002.
        bp->CardCode = QStringLiteral("3000%1").arg(kept + 10 * c.rollBack + 100 * c.transaction);
        // Without this check, a failed Add would look like a successful rollback in the first
        // round.
        ASSERT_EQ(bp->Add(), 0);
        SAPDisconnect(c.rollBack);
        EXPECT_FALSE(sap().oCompany);
        kept += c.kept;
        // Counted through the simulated company, since the session's company is gone. The company
        // starts with three partners, so the rounds expect 3, 4, 5 and 6.
        EXPECT_EQ(company.count(QStringLiteral("OCRD")), 3 + kept);
    }
}

} // namespace
} // namespace br
