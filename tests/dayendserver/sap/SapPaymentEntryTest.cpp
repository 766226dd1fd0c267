#include "sap/SapPaymentEntry.h"

#include "SapPostingFixture.h"

#include <QFile>

namespace br {
namespace {

using test::SapPostingFixture;

class SapPaymentEntryTest : public SapPostingFixture
{
protected:
    void SetUp() override
    {
        co().StartTransaction();
        addInvoiceAsThePostingDoes();
    }

    QString question(int sale) const
    {
        return QStringLiteral("Mangler kontonummer for betalingsmiddel på bong# %1. Dokument#  %2.\n"
                              "Hvilken balansekonto skal betalingen inn på?")
            .arg(sale)
            .arg(sap().oDocument->DocNum());
    }
    void expectQuestion(int sale, std::optional<QString> answer)
    {
        script.expectInput(question(sale), std::move(answer)).withTitle("Kontonummer").withDefault("9999");
    }
    void expectRefusal(int sale, int code)
    {
        script.expectMessage(QStringLiteral("Klarte ikke opprette betaling for bong %1. Noter ned nummeret og feilmelding.")
                                 .arg(sale),
                             MsgResult::OK)
            .withButtons(MsgButtons::OK)
            .withIcon(MsgIcon::None)
            .withTitle("Kelvorn");
        script.expectMessage(QStringLiteral("Feil:%1,").arg(code), MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle(appTitle);
    }
};

TEST_F(SapPaymentEntryTest, EachMeansOfPaymentPostsAgainstTheCustomerBySign)
{
    struct Case
    {
        int type;
        double amount;
        const char *lines; // the customer's, then the means of payment's
    };
    const Case cases[] = {
        {10, 250, "1500|10001|0|250 / 1900||250|0"},
        {10, -250, "1500|10001|250|0 / 1900||0|250"}, // money paid back
        {10, 0, "1500|10001|0|0 / 1900||0|0"},        // still sent
        {11, 20, "1500|10001|0|20 / 1900||20|0"},      // change posts to cash
        {12, 99.5, "1500|10001|0|99.5 / 1920||99.5|0"},
        {16, 40, "1500|10001|0|40 / 2400||40|0"},
        {21, 120, "1500|10001|0|120 / 1940||120|0"},
        {23, 130, "1500|10001|0|130 / 1950||130|0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", amount " << c.amount);
        PostPaymentEntry(c.type, c.amount, QStringLiteral("10001"), 77);
        const erp::JournalEntries &entry = *sap().oJournal;
        EXPECT_GT(entry.JdtNum(), 0);
        EXPECT_EQ(entry.Memo, "Betaling av salg 77 fra BrastelPOS.");
        EXPECT_EQ(entry.TaxDate, QDate(2026, 12, 14));
        EXPECT_EQ(entry.ReferenceDate, QDate(2026, 12, 14));
        EXPECT_EQ(entry.StornoDate, QDate(2026, 12, 14));
        EXPECT_EQ(journalLines(), c.lines);
    }
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_TRUE(script.asked().empty());

    // An invoice payment has a memo of its own, and no account: the run
    // asked for it before its transaction.
    sap().saleAccounts[{77, 15}] = QStringLiteral("1920");
    PostPaymentEntry(15, 10, QStringLiteral("10001"), 77);
    sap().oJournal->Lines().SetCurrentLine(1);
    EXPECT_EQ(sap().oJournal->Lines()->AccountCode, "1920");
    EXPECT_EQ(sap().oJournal->Memo, "Betaling av faktura på salg 77 fra BrastelPOS.");

    co().EndTransaction(erp::BoWfTransOpt::wf_Commit);
    EXPECT_EQ(company.count(QStringLiteral("OJDT")), qint64(std::size(cases)) + 1);
}

TEST_F(SapPaymentEntryTest, AMissingAccountIsAskedAtMostTwiceOutsideTheTransactionAndNeverInsideIt)
{
    struct Case
    {
        const char *name;
        int type;
        const char *column; // an account made missing
        Value missing;
        std::vector<std::optional<QString>> answers;
        const char *account;
        bool refused; // by the company, for its account
    };
    const Case cases[] = {
        {"type 28: two cancels give 0", 28, nullptr, Value(), {std::nullopt, std::nullopt}, "0", true},
        {"type 29: a number the first time", 29, nullptr, Value(), {QStringLiteral("1920")}, "1920", false},
        // An account is the company's code in any form; one its chart lacks
        // is told and asked again, offered as typed.
        {"type 13: a code the chart lacks, then one it holds", 13, nullptr, Value(),
         {QStringLiteral("kasse"), QStringLiteral("1900")}, "1900", false},
        {"empty bank account: asked once", 12, "BankAccount", Value(""), {QStringLiteral("1920")}, "1920", false},
        {"blank bank account", 12, "BankAccount", Value(" "), {QStringLiteral("1920")}, "1920", false},
        {"bank account 00: asked once only", 12, "BankAccount", Value("00"), {QStringLiteral("0")}, "0", true},
        {"cash account without a value", 10, "CashAccount", Value::null(), {QString()}, "0", true},
        {"bank account not a number: sent as it stands", 12, "BankAccount", Value("Bank"), {}, "Bank", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.column)
            setOption(c.column, c.missing);
        // Outside the company's transaction, as the run asks before it.
        co().EndTransaction(erp::BoWfTransOpt::wf_RollBack);
        for (const auto &answer : c.answers) {
            if (answer == QStringLiteral("1900")) {
                script.expectMessage(QStringLiteral("Kontoen 'kasse' finnes ikke i regnskapet."), MsgResult::OK);
                script.expectInput(question(5), answer).withTitle("Kontonummer").withDefault("kasse");
                continue;
            }
            expectQuestion(5, answer);
        }
        const std::optional<QString> setting = paymentAccount(c.type);
        const QString asked = setting && !accountMissing(*setting) ? *setting : askPaymentAccount(setting, 5);
        script.verify();
        EXPECT_EQ(asked, c.account);

        // Inside it nothing is asked: the run's answer goes.
        co().StartTransaction();
        if (!c.answers.empty())
            sap().saleAccounts[{5, c.type}] = asked;
        if (c.refused)
            expectRefusal(5, erp::errors::InvalidValue);
        server().DayEndFailed = false;
        PostPaymentEntry(c.type, 100, QStringLiteral("10001"), 5);
        script.verify();
        sap().oJournal->Lines().SetCurrentLine(1);
        EXPECT_EQ(sap().oJournal->Lines()->AccountCode, c.account);
        EXPECT_EQ(server().DayEndFailed, c.refused);
        // A refusal by the company ended its transaction; the posting opened a new one.
        EXPECT_TRUE(co().InTransaction());
        sap().saleAccounts.clear();
        setOption("CashAccount", 1900);
        setOption("BankAccount", "1920");
    }
    // Without an answer from before the transaction: no question, account
    // 0, which the company refuses.
    expectRefusal(5, erp::errors::InvalidValue);
    PostPaymentEntry(29, 100, QStringLiteral("10001"), 5);
    script.verify();
    sap().oJournal->Lines().SetCurrentLine(1);
    EXPECT_EQ(sap().oJournal->Lines()->AccountCode, "0");
}

TEST_F(SapPaymentEntryTest, ARefusalAndAReportedErrorAreToldApart)
{
    // Refused with no error to report: the first message only, no new
    // transaction; told once the open one has ended.
    co().refuseNextCall(0, QString());
    PostPaymentEntry(10, 50, QStringLiteral("10001"), -3);
    EXPECT_TRUE(server().DayEndFailed);
    EXPECT_EQ(co().GetLastError().code, 0); // no StartTransaction inside the open one

    // Added, yet an error is reported: "Feil:" alone, and a new transaction.
    server().DayEndFailed = false;
    co().reportOnNextCall(-77, QStringLiteral("Noe gikk galt"));
    PostPaymentEntry(10, 50, QStringLiteral("10001"), 4);
    EXPECT_TRUE(server().DayEndFailed);
    EXPECT_GT(sap().oJournal->JdtNum(), 0);
    EXPECT_EQ(co().GetLastError().code, erp::errors::TransactionActive); // the posting asked for a new one
    EXPECT_TRUE(script.asked().empty()) << "nothing told inside the transaction";
    script.expectMessage("Klarte ikke opprette betaling for bong -3. Noter ned nummeret og feilmelding.", MsgResult::OK)
        .withIcon(MsgIcon::None)
        .withTitle("Kelvorn");
    script.expectMessage("Feil:-77,Noe gikk galt", MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle(appTitle);
    co().EndTransaction(erp::BoWfTransOpt::wf_RollBack);
    showHeldMessages();
    script.verify();

    // A refusal the company reports: both messages; the rest goes into a new
    // transaction, which the run rolls back.
    co().EndTransaction(erp::BoWfTransOpt::wf_Commit);
    co().StartTransaction();
    expectRefusal(6, erp::errors::InvalidValue);
    PostPaymentEntry(10, 50, QStringLiteral("99999"), 6); // no such partner
    script.verify();
    EXPECT_TRUE(co().InTransaction());
    EXPECT_FALSE(QFile::exists(QDir(server().programFolder).filePath(QStringLiteral("SAP_ERR_JE_6.xml"))));
}

} // namespace
} // namespace br
