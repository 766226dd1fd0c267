// What the day-end dialog shows as a difference is what the day-end report
// prints and what the Visma Business vouchers post, row by row, on every
// day-end road: a card total typed on the wrong row shows on both rows
// before anything is written.

#include "BalancedDay.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "dayend/FrmDayEnd.h"
#include "core/GlobalState.h"
#include "export/GlobalDayEndRun.h"
#include "export/XmlDayEnd.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace br {
namespace {

using test::T;

enum class Road { Visma, Global, Xml };

// One day of a till whose card terminal books a Visa payment under Visa
// (Card1): cash 300,00, Visa 100,00 and a bank card 50,00. The report goes
// to a file, the vouchers to bilag.txt.
class DayEndDifferencesTest : public ::testing::Test
{
protected:
    DayEndDifferencesTest()
    {
        QFile::copy(QStringLiteral(BR_REPORT_DIR) + "/dayend.rpt", dir.filePath("dayend.rpt"));
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        for (const auto &[column, value] : test::balancedDayOptions())
            till.setOption(column, value);
        till.setOption("Long4", 2);
        gs().VoucherFileName = dir.filePath("bilag.txt");
        gs().Overwrite = "1";
        gs().XMLPrefix = "K1_";
        gs().XMLCommand = "";
        clock.set(QDateTime(QDate(2024, 3, 5), QTime(18, 0)));
        sale(1, {{1, 300}, {10, -300}});
        sale(2, {{1, 100}, {21, -100}});
        sale(3, {{1, 50}, {12, -50}});
        recorder.replace(routines::PrintDayEndReport, &br::PrintDayEndReport);
        recorder.replace(routines::RunDayEndReport, &br::RunDayEndReport);
        setPrompt(&script);
    }
    ~DayEndDifferencesTest() override
    {
        setPrompt(nullptr);
        QDir::setCurrent(previous);
    }

    // A sale of the day; one not closed has no "TOTAL" line.
    void sale(int id, std::initializer_list<std::pair<int, double>> lines, int salesType = 1, bool closed = true)
    {
        till.insert("Sales", {{"ID", id}, {"SalesType", salesType}, {"SalesDate", 20240305}, {"SalesStatus", 0},
                              {"CustomerID", 0}, {"PointID", "2"}});
        int line = 0;
        for (const auto &[transType, amount] : lines)
            till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++line}, {"TransType", transType},
                                       {"Amount", amount}, {"SalesDate", 20240305}, {"ProductID", "P1"},
                                       {"SalesAccount", 3000}, {"VATCode", "3"}});
        if (closed)
            till.insert("SalesLines", {{"SalesID", id}, {"LineNo", ++line}, {"TransType", 0},
                                       {"ProductID", "TOTAL"}, {"SalesDate", 20240305}});
    }

    // The report's rows of counted against calculated: name -> difference.
    static std::map<QString, QString> reportDifferences(const QString &pdf)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        EXPECT_TRUE(p.waitForFinished(30000));
        static const QRegularExpression row(
            QStringLiteral("^\\s*(\\S.*?)\\s+(-?\\d+,\\d\\d)\\s+(-?\\d+,\\d\\d)\\s+(-?\\d+,\\d\\d)\\s*$"));
        std::map<QString, QString> out;
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const QRegularExpressionMatch m = row.match(line);
            if (m.hasMatch())
                out[m.captured(1)] = m.captured(4);
        }
        return out;
    }

    // The difference rows of the delivered voucher file, "debit|credit|amount".
    static QStringList differenceVouchers()
    {
        QStringList out;
        for (const QByteArray &l : test::fileBytes(gs().VoucherFileName).split('\n')) {
            const QStringList v = QString::fromLatin1(l.trimmed()).split(QStringLiteral("\" \""));
            if (v.size() > 10 && v[3] == "Differanser mellom telt og beregnet")
                out << QStringList{v[5], v[8], v[10]}.join('|');
        }
        out.sort();
        return out;
    }

    // The road run on the dialog's figures, its report written to `pdf`;
    // `before` are what the road tells or asks of the case's sales after its
    // first question, before anything is written.
    void runRoad(Road road, const FrmDayEnd &dialog, const QString &pdf,
                 const std::vector<std::pair<QString, MsgResult>> &before = {})
    {
        DayEndInput in = DayEndInput::fromDialog(dialog);
        in.orders = in.productsAndCustomers = in.details = false;
        in.vouchers = road == Road::Visma;
        in.printReport = true;
        in.preview = false;
        switch (road) {
        case Road::Visma:
            script.expectForm(T("frmProgress"));
            script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
            for (const auto &[text, answer] : before)
                script.expectMessage(text, answer);
            script.expectInput("Filnavn for rapporten:", pdf);
            script.expectMessage(T("Transaksjonene vil bli oppdatert som overført"), MsgResult::OK);
            script.expectMessage(T("Skal transaksjonene merkes som overført?"), MsgResult::Yes);
            RunDayEnd(in, defaultDayEndSections());
            break;
        case Road::Global:
            script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
            for (const auto &[text, answer] : before)
                script.expectMessage(text, answer);
            script.expectInput("Filnavn for rapporten:", pdf);
            RunGlobalDayEnd(in);
            break;
        case Road::Xml: {
            XmlDayEndInput x;
            x.day = in;
            script.expectMessage(T("Skal det skrives et dagsoppgjør?"), MsgResult::Yes);
            for (const auto &[text, answer] : before)
                script.expectMessage(text, answer);
            script.expectInput("Filnavn for rapporten:", pdf);
            RunXmlDayEnd(x);
            break;
        }
        }
        script.verify();
    }

    QTemporaryDir dir;
    QString previous;
    test::TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    test::RoutineRecorder recorder;
};

TEST_F(DayEndDifferencesTest, TheDialogShowsEachRowsDifferenceAsTheReportAndTheVouchersPostIt)
{
    // What the day holds beside the fixture's three sales.
    enum class Extra {
        None,
        // Another till's sale with its Visa part approved, not closed: the
        // day-end takes it at the day-end after its close.
        OpenSale,
        // A loan with a deposit of 200,00 in cash: the Visma Business
        // day-end posts it, the others leave loans unsettled.
        Loan,
        // 60,00 on the payment key 20, which has no name, no row and no
        // account: no road posts it, nor a difference on it.
        UnnamedKey,
        // A cash sale of 40,00 made after the dialog was opened, before OK.
        SaleWhileOpen,
    };
    struct Case
    {
        const char *name;
        Extra extra;
        const char *cash, *bank, *visa; // typed
        // shown: the cash difference, then beside the bank and Visa boxes,
        // then the other tenders' total
        const char *cashDiff, *bankDiff, *visaDiff, *otherDiff;
        // the cash difference where loans are not settled (GLOBAL, XML)
        const char *cashDiffWithoutLoans = nullptr;
    };
    const Case cases[] = {
        // The terminal's Visa payment typed in with the bank cards: the total
        // of the other tenders is right, the two rows are not.
        {"card total on BANK", Extra::None, "300", "150", "", "0,00", "100,00", "-100,00", "0,00"},
        {"each on its row", Extra::None, "300", "50", "100", "0,00", "0,00", "0,00", "0,00"},
        {"all cards on Visa", Extra::None, "300", "", "150", "0,00", "-50,00", "50,00", "0,00"},
        {"cash only", Extra::None, "300", "", "", "0,00", "-50,00", "-100,00", "-150,00"},
        {"nothing typed", Extra::None, "", "", "", "-300,00", "-50,00", "-100,00", "-150,00"},
        {"split wrongly and cash short", Extra::None, "290", "120", "30", "-10,00", "70,00", "-70,00", "0,00"},
        {"a sale not closed", Extra::OpenSale, "300", "50", "100", "0,00", "0,00", "0,00", "0,00"},
        {"a loan's deposit", Extra::Loan, "500", "50", "100", "0,00", "0,00", "0,00", "0,00", "200,00"},
        {"a payment key without a name", Extra::UnnamedKey, "300", "50", "100", "0,00", "0,00", "0,00", "0,00"},
        {"a sale while the dialog is open", Extra::SaleWhileOpen, "300", "50", "100", "-40,00", "0,00", "0,00",
         "0,00"},
    };
    const std::pair<Road, const char *> roads[] = {
        {Road::Visma, "Visma Business"}, {Road::Global, "GLOBAL"}, {Road::Xml, "XML"}};
    int n = 0;
    for (const auto &[road, roadName] : roads) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(roadName) + ": " + c.name);
            till.db().Execute("DELETE FROM SalesLines WHERE SalesID > 3");
            till.db().Execute("DELETE FROM Sales WHERE ID > 3");
            till.db().Execute("UPDATE Sales SET SalesStatus = 0, DayEndNo = 0");
            gs().UseGlobal = road == Road::Global;
            gs().XMLDayEnd = road == Road::Xml ? "1" : "0";
            QFile::remove(gs().VoucherFileName);
            // The XML day-end's data set of the case before, taken.
            for (const QString &name : QDir(gs().Datapath).entryList(QDir::Files))
                if (name.startsWith(gs().XMLPrefix))
                    QFile::remove(QDir(gs().Datapath).filePath(name));
            std::vector<std::pair<QString, MsgResult>> told;
            switch (c.extra) {
            case Extra::OpenSale:
                sale(4, {{1, 80}, {21, -80}}, 1, false);
                // Named, and its money named too: the drawer holds it, this day-end does not.
                told = {{T("Salg som ikke er avsluttet er holdt utenfor"), MsgResult::OK},
                        {T("Pengene på disse salgene er ikke med i dagsoppgjøret:\nBong nr. 4: salg som ikke er "
                           "avsluttet 80,00"),
                         MsgResult::Yes}};
                break;
            case Extra::Loan:
                sale(4, {{1, 200}, {10, -200}}, 4);
                if (road != Road::Visma)
                    told = {{T("Pengene på disse salgene er ikke med i dagsoppgjøret"), MsgResult::Yes}};
                break;
            case Extra::UnnamedKey:
                sale(4, {{1, 60}, {20, -60}});
                if (road == Road::Visma)
                    told = {{T("Disse betalingene mangler konto"), MsgResult::Yes}};
                break;
            default:
                break;
            }

            FrmDayEnd d;
            d.Load();
            d.Amount[10].setText(c.cash);
            d.Amount[12].setText(c.bank);
            d.Amount[13].setText(c.visa);
            if (c.extra == Extra::SaleWhileOpen) {
                // OK calculates again, shows the new figures and runs nothing.
                sale(4, {{1, 40}, {10, -40}});
                gs().IsSuperuser = true;
                script.expectMessage(T("Salgene i perioden er endret etter at tallene ble regnet ut"), MsgResult::OK);
                recorder.take();
                d.btOK_Click();
                script.verify();
                EXPECT_FALSE(d.isUnloaded());
                for (const QString &call : recorder.take())
                    EXPECT_FALSE(call.startsWith("GlobalDayEnd") || call.startsWith("ExportDayEndXML"))
                        << call.toStdString();
            }
            const QString cashDiff = road != Road::Visma && c.cashDiffWithoutLoans ? c.cashDiffWithoutLoans : c.cashDiff;
            const std::map<QString, QString> shown{{"Kontant", d.tbCashDiff.text()},
                                                   {"Bankkort", d.TenderDiff[12].text()},
                                                   {"Visa", d.TenderDiff[13].text()},
                                                   {T("Sum andre betalingsmåter"), d.tbOtherDiff.text()}};
            EXPECT_EQ(shown.at("Kontant"), cashDiff);
            EXPECT_EQ(shown.at("Bankkort"), c.bankDiff);
            EXPECT_EQ(shown.at("Visa"), c.visaDiff);
            EXPECT_EQ(d.tbOtherDiff.text(), c.otherDiff);

            const QString pdf = dir.filePath(QStringLiteral("rapport%1.pdf").arg(++n));
            runRoad(road, d, pdf, told);

            // The report's difference column, row by row, is the dialog's.
            const std::map<QString, QString> printed = reportDifferences(pdf);
            QStringList expectedVouchers;
            for (const auto &[row, difference] : shown) {
                ASSERT_TRUE(printed.count(row)) << row.toStdString();
                EXPECT_EQ(printed.at(row), difference.isEmpty() ? "0,00" : difference) << row.toStdString();
                // A shortage debits the difference account 7791, a surplus
                // credits it; the other tenders' total is its rows'.
                QString amount = difference;
                if (amount.isEmpty() || amount == "0,00" || row == T("Sum andre betalingsmåter"))
                    continue;
                const bool shortage = amount.startsWith('-');
                amount.remove('-');
                if (amount.endsWith(",00"))
                    amount.chop(3);
                const QString account = row == "Kontant" ? "1900" : row == "Bankkort" ? "1920" : "1940";
                expectedVouchers << (shortage ? "7791|" + account : account + "|7791") + "|" + amount;
            }
            // Only the Visma Business day-end posts differences: exactly those shown.
            if (road == Road::Visma) {
                expectedVouchers.sort();
                EXPECT_EQ(differenceVouchers(), expectedVouchers);
            }
        }
    }
}

} // namespace
} // namespace br
