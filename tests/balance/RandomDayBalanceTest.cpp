// Random days of sales through every day-end road: the till's Visma
// Business day-end, the GLOBAL day-end, and the XML day-end handed to the
// day-end server's Visma road and to its SAP road against the simulated
// company. On every road each voucher number balances to the øre, and on
// the SAP road the company's cash, card and customer accounts move as the
// till's money did. A day that cannot balance (a product line without a
// sales account) is one the run told the operator about before it wrote
// anything; another till's open sale is named and stays unsettled. Money
// on a sale no road takes (cancelled after payment, left open with a part
// paid) is named with its amount and never posted. An exchange is posted
// by the till's own roads; the XML day-end stops on it with its list, and
// run again names its money as taken out. On every road the money posted
// and the money named make up every tender and change line of the day, to
// the øre. Beside them one day with money on every account setting runs
// every road with each setting as Null, empty and 0.
//
// Each day is made from its own seed; a failure prints the seed, the day
// and what is off. BR_RANDOM_SEED sets the run's base seed, BR_RANDOM_DAYS
// the number of days per road and BR_RANDOM_DAY runs that one day alone.

#include "BalancedDay.h"
#include "OwnTempFolder.h"
#include "TillTexts.h"
#include "RandomDay.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include "backoffice/FrmListDialog.h"
#include "core/GlobalState.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "export/GlobalDayEndRun.h"
#include "export/XmlDayEnd.h"

#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "sap/SapRoutines.h"
#include "sap/SapSession.h"
#include "visma/VismaRoutines.h"

#include "db/Database.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"
#include "sales/SettingLabels.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <random>
#include <map>
#include <optional>
#include <set>

namespace br {
namespace {

using br::test::FinalQuestion;

using test::RandomDay;
using test::VoucherSides;

const QString LeftOutTold = QStringLiteral("blir ikke med i bilagene");
const QString OpenSaleTold = QStringLiteral("Salg som ikke er avsluttet er holdt utenfor dagsoppgjøret");
const QString NegativeReceiptsTold = QStringLiteral("Feil ved enkelte salg som ikke lar seg skrive ut til XML");
const QString NotTakenHeading = QString::fromUtf8("Pengene på disse salgene er ikke med i dagsoppgjøret:");
const QString NoAccountHeading = QStringLiteral("Disse betalingene mangler konto og blir ikke med i bilagene:");
const QString ServerQuestion = QStringLiteral("Skal transaksjonsfilene renames og merkes som overført?");
const QString AccountsWaitingTold = QStringLiteral("venter på en konto");
const QString SapAccountAsked = QStringLiteral("Mangler kontonummer for betalingsmiddel");

quint64 baseSeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("BR_RANDOM_SEED").toULongLong(&ok);
    return ok ? seed : 20240305;
}

// The days a road runs: BR_RANDOM_DAY alone, or the first BR_RANDOM_DAYS
// (`standard` unless set). The sanitizer build, there for what the
// sanitizers find on the roads, runs every fourth of them from an offset
// that changes from run to run: it prints "random day offset K", and
// BR_RANDOM_DAY_OFFSET=K runs the same days again.
std::vector<int> daysToRun(int standard)
{
    bool ok = false;
    const int one = qEnvironmentVariable("BR_RANDOM_DAY").toInt(&ok);
    if (ok)
        return {one};
    const int count = qEnvironmentVariable("BR_RANDOM_DAYS").toInt(&ok);
    const int total = ok && count > 0 ? count : standard;
    int step = 1;
    int offset = 0;
#if defined(__SANITIZE_ADDRESS__)
    if (!ok) {
        step = 4;
        offset = qEnvironmentVariable("BR_RANDOM_DAY_OFFSET").toInt(&ok);
        if (!ok)
            offset = int(std::random_device()() % unsigned(step));
        offset %= step;
        std::cout << "random day offset " << offset << std::endl;
    }
#endif
    std::vector<int> days;
    for (int n = offset; n < total; n += step)
        days.push_back(n);
    return days;
}

QString money(qint64 ore)
{
    return test::randomday::boxText(ore);
}

// Each road syncs its files and every database commit to the disk, which on
// a disk that syncs slowly is most of a day's time. These days check sums,
// not what a power cut leaves (the kill tests do), so while a test runs its
// temporary folders are made in memory where the machine has it, in a
// folder of its own there that goes with the test.
class FoldersInMemory
{
public:
    FoldersInMemory()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        if (shm.isDir() && shm.isWritable())
            m_folder.emplace(QByteArrayLiteral("/dev/shm"), QByteArrayLiteral("test_balance"));
    }

private:
    std::optional<test::OwnTempFolder> m_folder;
};

const QString ClashQuestion = QString::fromUtf8("Samme kundenummer står trolig for to forskjellige kunder");

// The answer to the question about a customer number two tills made: by the
// question's text (its sale and amount), Avbryt, Nei or Ja alike often.
MsgResult clashAnswer(const QString &question)
{
    unsigned sum = 0;
    for (const QChar c : question)
        sum += c.unicode();
    const MsgResult answers[] = {MsgResult::Cancel, MsgResult::No, MsgResult::Yes};
    return answers[sum % 3];
}

// The operator: answers Yes to every question but the one about lines left
// out of the vouchers, which the day answers, and the one about a customer
// number of two tills (clashAnswer); reads every message. It
// notes whether the run had written its target when it told of lines left
// out.
class Operator : public OperatorPrompt
{
public:
    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &) override
    {
        note(text);
        if (text.contains(LeftOutTold) && !toldUnwritten.back())
            leftOutToldAfterWriting = true;
        if (buttons == MsgButtons::RetryCancel)
            return MsgResult::Cancel;
        if (buttons == MsgButtons::AbortRetryIgnore)
            return MsgResult::Abort;
        if (buttons != MsgButtons::YesNo && buttons != MsgButtons::YesNoCancel && buttons != MsgButtons::OKCancel)
            return MsgResult::OK;
        if (text.startsWith(ClashQuestion))
            return clashAnswer(text);
        if (text.contains(LeftOutTold))
            return leftOutAnswer ? (buttons == MsgButtons::OKCancel ? MsgResult::OK : MsgResult::Yes)
                                 : (buttons == MsgButtons::OKCancel ? MsgResult::Cancel : MsgResult::No);
        return buttons == MsgButtons::OKCancel ? MsgResult::OK : MsgResult::Yes;
    }
    std::optional<QString> inputBox(const QString &text, const QString &, const QString &, bool) override
    {
        note(text);
        return std::nullopt;
    }
    void showForm(Form &form, bool modal) override
    {
        // A list the run shows is read as a message.
        if (const auto *list = dynamic_cast<FrmListDialog *>(&form)) {
            QStringList lines;
            for (int i = 0; i < list->List1.ListCount(); ++i)
                lines << list->List1.List(i);
            note(lines.join(QLatin1Char('\n')));
        }
        if (modal)
            form.unload();
    }

    void startDay(bool answer, std::function<bool()> writtenCheck)
    {
        told.clear();
        toldUnwritten.clear();
        leftOutAnswer = answer;
        leftOutToldAfterWriting = false;
        written = std::move(writtenCheck);
    }
    bool toldOf(const QString &text) const
    {
        for (const QString &t : told)
            if (t.contains(text))
                return true;
        return false;
    }
    // Told of `text` before the question `question`.
    bool toldBefore(const QString &text, const QString &question) const
    {
        for (const QString &t : told) {
            if (t.contains(question))
                return false;
            if (t.contains(text))
                return true;
        }
        return false;
    }
    QString toldText(const QString &text) const
    {
        for (const QString &t : told)
            if (t.contains(text))
                return t;
        return QString();
    }

    // Whether a line of a message told before anything was written names
    // the sale and one of the amounts.
    bool namedBeforeWriting(int sale, const QStringList &amounts) const
    {
        const QRegularExpression bong(QStringLiteral("\\bBong nr\\. %1\\b").arg(sale));
        for (qsizetype i = 0; i < told.size(); ++i) {
            if (!toldUnwritten[i])
                continue;
            for (const QString &line : told[i].split(QLatin1Char('\n'))) {
                if (!line.contains(bong))
                    continue;
                for (const QString &amount : amounts)
                    if (line.contains(QRegularExpression(QStringLiteral("(?<![0-9])") + QRegularExpression::escape(amount)
                                                         + QStringLiteral("(?![0-9])"))))
                        return true;
            }
        }
        return false;
    }

    // The money named under `heading` before anything was written, as
    // taken, per line ("Bong nr. 7: avbrutt salg" -> 10000); a line told
    // twice counts once.
    std::map<QString, qint64> namedUnder(const QString &heading) const
    {
        return namedUnder([&heading](const QString &line) { return line == heading; });
    }
    std::map<QString, qint64> namedUnder(const std::function<bool(const QString &line)> &isHeading) const
    {
        std::map<QString, qint64> named;
        for (qsizetype i = 0; i < told.size(); ++i) {
            if (!toldUnwritten[i])
                continue;
            bool in = false;
            for (const QString &line : told[i].split(QLatin1Char('\n'))) {
                if (isHeading(line)) {
                    in = true;
                    continue;
                }
                if (!in)
                    continue;
                if (!line.startsWith(QLatin1String("Bong nr. "))) {
                    in = false;
                    continue;
                }
                const qsizetype space = line.lastIndexOf(QLatin1Char(' '));
                QString amount = line.mid(space + 1);
                named[line.left(space)] = std::llround(amount.replace(QLatin1Char(','), QLatin1Char('.')).toDouble() * 100);
            }
        }
        return named;
    }

    QStringList told;
    std::vector<bool> toldUnwritten; // per message: told before the target was written
    bool leftOutAnswer = true;
    bool leftOutToldAfterWriting = false;
    std::function<bool()> written;

private:
    void note(const QString &text)
    {
        told << text;
        toldUnwritten.push_back(!(written && written()));
    }
};

// What a road's run left of one day, for the checks.
struct Outcome
{
    bool wrote = false;                        // the voucher target (or the company's postings)
    std::map<QString, VoucherSides> vouchers;  // per voucher number
    std::map<int, int> salesStatus;            // per sale, in the till's database
    QStringList more;                          // what the road's own checks found
    // The server's roads: the data set is still listed after the run (the
    // till's XML day-end has settled the sales already).
    std::optional<bool> stillListed;
};

// What a day with lines left out asks of a road: the operator told, before
// the road's own question, of each sale and of the total.
QStringList leftOutProblems(const RandomDay &day, const Operator &op, const QString &question)
{
    QStringList problems;
    if (!day.hasLeftOut())
        return problems;
    if (!op.toldBefore(LeftOutTold, question))
        return {QStringLiteral("[left out, not told] lines without a sales account of %1 in all; not told before "
                               "the run went on")
                    .arg(money(day.leftOutTotal()))};
    if (op.leftOutToldAfterWriting)
        problems << QStringLiteral("[left out, told late] told of the lines left out after the run had written");
    const QString text = op.toldText(LeftOutTold);
    std::set<int> sales;
    for (const test::LeftOutLine &l : day.leftOut)
        sales.insert(l.sale);
    for (int sale : sales)
        if (!text.contains(QStringLiteral("Bong nr. %1").arg(sale)))
            problems << QStringLiteral("[left out, told] the message names no sale %1: %2").arg(sale).arg(text);
    // The question's total is the lines' own unless another group that
    // unbalances the batch (customer lines without their ledger account,
    // tenders without an account) is named beside them.
    const bool otherGroups = text.contains(QStringLiteral("Motkonto for reskontroføring"))
                             || text.contains(QStringLiteral("mangler konto og blir ikke med"))
                             || text.contains(QStringLiteral("så disse betalingene blir ikke med"))
                             || text.contains(QStringLiteral("'Konto for avrunding' er ikke satt"));
    if (!otherGroups && !text.contains(money(std::llabs(day.leftOutTotal()))))
        problems << QStringLiteral("[left out, told] the message names not the total %1: %2")
                        .arg(money(std::llabs(day.leftOutTotal())), text);
    return problems;
}

// Money on the sales no road takes (cancelled after payment, left open,
// taken out by the XML day-end's check): each named before anything was
// written, with its state and the money taken, and the sale left unsettled.
QStringList notTakenProblems(const RandomDay &day, const Operator &op, const Outcome &out)
{
    QStringList problems;
    const std::map<QString, qint64> named = op.namedUnder(NotTakenHeading);
    for (const test::MoneyNotTaken &m : day.notTaken) {
        const QString what = QStringLiteral("Bong nr. %1: %2").arg(m.sale).arg(m.state);
        const auto line = std::find_if(named.begin(), named.end(), [&](const auto &n) {
            return n.first == what || n.first.startsWith(what + QLatin1Char(' '));
        });
        if (line == named.end())
            problems << QStringLiteral("[not taken, unnamed] '%1' took %2 and is not named").arg(what, money(m.taken));
        else if (line->second != m.taken)
            problems << QStringLiteral("[not taken, amount] '%1' is named with %2, it took %3")
                            .arg(what, money(line->second), money(m.taken));
        const auto status = out.salesStatus.find(m.sale);
        if (status != out.salesStatus.end() && status->second != 0)
            problems << QStringLiteral("[not taken, settled] '%1' is marked settled").arg(what);
    }
    return problems;
}

// On the till's own roads an exchange is an ordinary completed receipt:
// posted and settled with the rest, its money named nowhere.
QStringList exchangeProblems(const RandomDay &day, const Operator &op, const Outcome &out)
{
    QStringList problems;
    const std::map<QString, qint64> named = op.namedUnder(NotTakenHeading);
    for (int sale : day.exchanges) {
        const QString what = QStringLiteral("Bong nr. %1:").arg(sale);
        if (std::any_of(named.begin(), named.end(), [&](const auto &n) { return n.first.startsWith(what); }))
            problems << QStringLiteral("[exchange, named] the exchange %1 is named as money left out").arg(sale);
        const auto status = out.salesStatus.find(sale);
        if (out.wrote && status != out.salesStatus.end() && status->second == 0)
            problems << QStringLiteral("[exchange, not settled] the exchange %1 is left unsettled").arg(sale);
    }
    return problems;
}

// Whether the run stopped as the operator asked, answering No to the
// question about what the vouchers leave out.
bool stoppedByOperator(const RandomDay &day, const Operator &op)
{
    return !day.answerLeftOut && op.toldOf(LeftOutTold);
}

// The problems of a day on a road, each starting with its kind in brackets.
// `off`: what the road's batch is off by, debit less credit, as it leaves
// out what it told of (the SAP road is judged by the company's accounts
// instead, and passes 0).
QStringList problemsOf(const RandomDay &day, const Operator &op, const Outcome &out, const QString &question,
                       qint64 expectedOff)
{
    QStringList problems = leftOutProblems(day, op, question) + out.more;
    if (stoppedByOperator(day, op)) {
        if (out.wrote)
            problems << QStringLiteral("[left out, stopped] No to the question, and the run still wrote");
        if (out.stillListed) {
            if (!*out.stillListed)
                problems << QStringLiteral("[left out, stopped] No to the question, and the data set is archived");
            return problems;
        }
        for (const auto &[sale, status] : out.salesStatus)
            if (status != 0)
                problems << QStringLiteral("[left out, stopped] No to the question, and sale %1 is settled").arg(sale);
        return problems;
    }

    for (int sale : day.openSales) {
        if (!op.toldOf(OpenSaleTold) || !op.toldText(OpenSaleTold).contains(QStringLiteral("Bong nr. %1").arg(sale)))
            problems << QStringLiteral("[open sale, not told] another till's open sale %1 is not named").arg(sale);
        const auto status = out.salesStatus.find(sale);
        if (status != out.salesStatus.end() && status->second != 0)
            problems << QStringLiteral("[open sale, settled] another till's open sale %1 is marked settled").arg(sale);
    }

    problems << notTakenProblems(day, op, out);

    // Every voucher balances; with lines left out (and told) the batch is
    // off by what was left out and by nothing else.
    const bool offByLeftOut = expectedOff != 0;
    qint64 off = 0;
    for (const auto &[number, sides] : out.vouchers) {
        off += sides.debit - sides.credit;
        if (sides.sideless != 0)
            problems << QStringLiteral("[sideless] voucher %1 has %2 rows without an account").arg(number).arg(sides.sideless);
        if (!offByLeftOut && sides.debit != sides.credit)
            problems << QStringLiteral("[unbalanced] voucher %1: debit %2, credit %3, off by %4")
                            .arg(number, money(sides.debit), money(sides.credit), money(sides.debit - sides.credit));
    }
    if (offByLeftOut && out.wrote && off != expectedOff)
        problems << QStringLiteral("[unbalanced] the batch is off by %1 (debit less credit), what it leaves out is %2")
                        .arg(money(off), money(expectedOff));
    return problems;
}

// A day the XML roads refuse before anything reaches the books, as they
// should: a receipt of products at zero or less with a positive line (an
// exchange, a price typed below zero). The till's XML day-end lists each
// and sets it back; the problems of the refusal.
QStringList refusedOnXmlRoad(const RandomDay &day, const Operator &op, bool wrote)
{
    QStringList problems;
    if (!op.toldOf(NegativeReceiptsTold))
        problems << QStringLiteral("[negative receipt] the run did not stop for a receipt below zero with a positive "
                                   "line");
    for (int sale : day.negativeReceipts)
        if (!op.toldOf(QStringLiteral("Bong nr. %1 har en total mindre en 0 men har positive linjer.").arg(sale)))
            problems << QStringLiteral("[negative receipt] sale %1 is not in the list").arg(sale);
    if (wrote)
        problems << QStringLiteral("[negative receipt] refused, and still wrote");
    return problems;
}

// A day whose credit sale names a customer that another till made under
// the same number: the server's roads ask about the number, naming the sale
// and its amount, before anything is posted. Avbryt posts nothing of the data
// set, which stays listed; after Ja or Nei the day is judged as any other.
// Empty when the day is not such a day, the operator stopped the run first
// or answered Ja or Nei; else the problems.
std::optional<QStringList> customerClashOnXmlRoad(const RandomDay &day, const Operator &op, bool wrote,
                                                  std::optional<bool> stillListed)
{
    if (!day.madeCustomer || !day.madeCustomer->clash() || stoppedByOperator(day, op))
        return std::nullopt;
    const test::TillMadeCustomer &c = *day.madeCustomer;
    QStringList problems;
    const QString text = op.toldText(ClashQuestion);
    // A refusal comes before any question: money waiting for an account.
    if (text.isEmpty() && op.toldOf(AccountsWaitingTold))
        return std::nullopt;
    const QString sale = QStringLiteral("bong nr. %1 %2").arg(c.sale).arg(money(c.amount));
    if (!text.contains(QStringLiteral("Kunde %1 '%2'").arg(c.id, c.name)) || !text.contains(sale)) {
        problems << QStringLiteral("[customer clash, not named] customer %1 '%2' of till 2 (%3) against '%4' of till "
                                   "1 is not named: %5")
                        .arg(c.id, c.name, sale, c.serverName, text);
        return problems;
    }
    if (clashAnswer(text) != MsgResult::Cancel)
        return std::nullopt;
    if (wrote)
        problems << QStringLiteral("[customer clash, posted] the data set with customer %1 of both tills was posted "
                                   "after Avbryt")
                        .arg(c.id);
    if (stillListed && !*stillListed)
        problems << QStringLiteral("[customer clash, archived] the data set with customer %1 of both tills is "
                                   "archived after Avbryt")
                        .arg(c.id);
    return problems;
}

// A day whose credit sale names a customer another till made and the
// register beside the server lacks: a run that posted makes it in the books
// from the data set. `held` says whether the books hold the number after the
// run.
QStringList madeCustomerProblems(const RandomDay &day, bool posted, bool held)
{
    if (!posted || !day.madeCustomer || day.madeCustomer->inRegister || day.point == QLatin1String("Kasse 1"))
        return {};
    if (held)
        return {};
    return {QStringLiteral("[customer not made] customer %1 '%2' of till 2, which the register beside the server "
                           "lacks, is not in the books")
                .arg(day.madeCustomer->id, day.madeCustomer->name)};
}

// A day whose money waits for an account setting holding none (a tender's
// account as Null, empty or 0): a road that refuses it names each such
// sale and amount before anything is written, writes nothing and settles
// nothing. Empty when the road did not refuse; `mustRefuse` says whether it
// had to, on a day of such money.
std::optional<QStringList> refusedForAccounts(const RandomDay &day, const Operator &op, bool wrote,
                                              const std::map<int, int> &salesStatus,
                                              const std::optional<bool> &stillListed, bool loansPosted, bool mustRefuse,
                                              const QString &refusal = AccountsWaitingTold);

// ---- The till's money against the books ----

// How a road treats money: whether it posts loans (sale type 4).
struct MoneyRoad
{
    bool postsLoans = false;
};

// Money a road posts on no account: a loan's deposit on a road of sale
// types 1 and 2, and money on a key without an account. Per sale, each
// line's amount (øre, as taken).
std::map<int, std::vector<qint64>> unpostedMoney(const RandomDay &day, MoneyRoad road)
{
    std::map<int, std::vector<qint64>> out;
    for (const test::TakenMoney &m : day.money)
        if ((m.loan && !road.postsLoans) || day.tenderAccount(m.type).isEmpty())
            out[m.sale].push_back(m.amount);
    return out;
}

std::optional<QStringList> refusedForAccounts(const RandomDay &day, const Operator &op, bool wrote,
                                              const std::map<int, int> &salesStatus,
                                              const std::optional<bool> &stillListed, bool loansPosted, bool mustRefuse,
                                              const QString &refusal)
{
    std::map<int, std::vector<qint64>> waiting;
    for (const test::TakenMoney &m : day.money)
        if ((loansPosted || !m.loan) && day.tenderAccount(m.type).isEmpty())
            waiting[m.sale].push_back(m.amount);
    std::erase_if(waiting, [](const auto &w) {
        qint64 sum = 0;
        for (qint64 a : w.second)
            sum += a;
        return std::all_of(w.second.begin(), w.second.end(), [](qint64 a) { return a == 0; }) && sum == 0;
    });
    const bool refused = op.toldOf(refusal);
    if (!refused) {
        if (mustRefuse && !waiting.empty() && !stoppedByOperator(day, op))
            return QStringList{QStringLiteral("[account missing, not refused] money waits for a tender account, and "
                                              "the run went on")};
        return std::nullopt;
    }
    QStringList problems;
    for (const auto &[sale, amounts] : waiting) {
        QStringList texts;
        qint64 sum = 0;
        for (qint64 a : amounts) {
            sum += a;
            texts << money(std::llabs(a));
        }
        texts << money(std::llabs(sum));
        if (!op.namedBeforeWriting(sale, texts))
            problems << QStringLiteral("[account missing, unnamed] sale %1's money is not named").arg(sale);
    }
    if (wrote)
        problems << QStringLiteral("[account missing, written] refused, and still written");
    if (stillListed && !*stillListed)
        problems << QStringLiteral("[account missing, archived] refused, and the data set is archived");
    if (!stillListed)
        for (const auto &[sale, status] : salesStatus)
            if (status != 0)
                problems << QStringLiteral("[account missing, settled] refused, and sale %1 is settled").arg(sale);
    return problems;
}

// What the batch of a road that leaves out money without an account is off
// by: the tender lines' amounts as stored (taken money is negative), loans
// aside (their sale is not posted at all).
qint64 offByKeysWithoutAccount(const RandomDay &day);

// The account lines (credit 13, advance 14, invoice payment 15) of the
// closed completed and credit sales, as stored: what GLOBAL leaves out
// without a ledger account for them.
qint64 accountLinesTotal(const RandomDay &day)
{
    std::set<qint64> posted;
    for (const test::DayColumns &sale : day.rows.sales) {
        const qint64 id = sale.front().second.toInteger();
        const qint64 type = sale[1].second.toInteger();
        if ((type == 1 || type == 2) && std::find(day.openSales.begin(), day.openSales.end(), id) == day.openSales.end())
            posted.insert(id);
    }
    qint64 sum = 0;
    for (const test::DayColumns &line : day.rows.lines) {
        const qint64 type = line[3].second.toInteger();
        if (posted.count(line[1].second.toInteger()) && type >= 13 && type <= 15)
            sum += std::llround(line[4].second.toDouble() * 100);
    }
    return sum;
}

qint64 offByKeysWithoutAccount(const RandomDay &day)
{
    qint64 off = 0;
    for (const test::TakenMoney &m : day.money)
        if (!m.loan && day.tenderAccount(m.type).isEmpty())
            off -= m.amount;
    return off;
}

QStringList everyKroneProblems(const RandomDay &day, const Operator &op, qint64 posted);

// Each tender account moved (debit less credit) as the till took money for
// it, but for the money the road posts nowhere, which the operator must
// have been told of, with its sale and amount, before anything was
// written. `moved` gives an account's movement in the road's books.
QStringList moneyProblems(const RandomDay &day, const Operator &op, MoneyRoad road,
                          const std::function<qint64(const QString &)> &moved)
{
    QStringList problems;
    const auto unposted = unpostedMoney(day, road);
    for (const auto &[sale, amounts] : unposted) {
        qint64 sum = 0;
        QStringList texts;
        for (qint64 a : amounts) {
            sum += a;
            texts << money(std::llabs(a));
        }
        texts.prepend(money(std::llabs(sum)));
        if (sum != 0 && !op.namedBeforeWriting(sale, texts))
            problems << QStringLiteral("[money unnamed] sale %1: %2 reaches no account and is not named before "
                                       "writing")
                            .arg(sale)
                            .arg(money(sum));
    }
    std::map<QString, qint64> expected;
    for (int type : {10, 12, 16, 21, 22, 23, 24, 25, 26, 27}) {
        const QString account = day.tenderAccount(type);
        if (!account.isEmpty())
            expected[account] += 0;
    }
    for (const test::TakenMoney &m : day.money)
        if (!(m.loan && !road.postsLoans) && !day.tenderAccount(m.type).isEmpty())
            expected[day.tenderAccount(m.type)] += m.amount;
    qint64 posted = 0;
    for (const auto &[account, took] : expected) {
        const qint64 books = moved(account);
        posted += books;
        if (books != took)
            problems << QStringLiteral("[tender account %1] the books moved %2, the till took %3 for it")
                            .arg(account, money(books), money(took));
    }
    problems << everyKroneProblems(day, op, posted);
    return problems;
}

// Every krone of the day's tender and change lines is in what the road
// posted or named (another till's open sale waits for its close, its money
// named as not in this day-end).
QStringList everyKroneProblems(const RandomDay &day, const Operator &op, qint64 posted)
{
    QStringList problems;
    qint64 all = 0;
    for (const test::DayColumns &line : day.rows.lines)
        if (test::isTenderLine(line[3].second.toInteger()))
            all -= std::llround(line[4].second.toDouble() * 100);
    qint64 named = 0;
    // GLOBAL names a key's money under its account setting's label.
    for (const auto &[what, amount] : op.namedUnder([](const QString &line) {
             return line == NotTakenHeading || line == NoAccountHeading
                    || line.endsWith(QStringLiteral(", så disse betalingene blir ikke med i bilagene:"));
         }))
        named += amount;
    if (posted + named != all)
        problems << QStringLiteral("[every krone] posted %1, named %2: %3; the day's money lines hold %4")
                        .arg(money(posted), money(named), money(posted + named), money(all));
    return problems;
}

// Each account's movement, debit less credit, in a voucher file's rows.
class AccountMoves
{
public:
    void add(const QString &debit, const QString &credit, qint64 amount)
    {
        m_moved[debit.trimmed()] += amount;
        m_moved[credit.trimmed()] -= amount;
    }
    qint64 operator()(const QString &account) const
    {
        const auto it = m_moved.find(account);
        return it == m_moved.end() ? 0 : it->second;
    }

    static AccountMoves ofGlobal(const QByteArray &file)
    {
        AccountMoves m;
        test::forEachGlobalVoucherRow(file, [&m](const QString &, const QString &debit, const QString &credit,
                                                 qint64 amount) { m.add(debit, credit, amount); });
        return m;
    }
    static AccountMoves ofVisma(const QByteArray &file)
    {
        AccountMoves m;
        test::forEachVismaVoucherRow(file, [&m](const QString &, const QString &debit, const QString &credit,
                                                qint64 amount) { m.add(debit, credit, amount); });
        return m;
    }

private:
    std::map<QString, qint64> m_moved;
};

// The tally of a road: failing days by the kinds of their problems.
class Tally
{
public:
    explicit Tally(QString road) : m_road(std::move(road)) {}
    ~Tally()
    {
        std::cout << m_road.toStdString() << ": " << m_failed << " of " << m_days << " days fail\n";
        for (const auto &[kind, count] : m_kinds)
            std::cout << "  " << count << " days: " << kind.toStdString() << "\n";
    }

    void add(const RandomDay &day, int n, const QStringList &problems, const QStringList &told)
    {
        ++m_days;
        if (problems.isEmpty())
            return;
        ++m_failed;
        std::set<QString> kinds;
        for (const QString &p : problems)
            kinds.insert(p.section(QLatin1Char(']'), 0, 0) + QLatin1Char(']'));
        for (const QString &k : kinds)
            ++m_kinds[k];
        // The first few in full, the rest by their seed.
        QString text = QStringLiteral("%1, day %2 (BR_RANDOM_SEED=%3 BR_RANDOM_DAY=%2), seed %4 [%5]:\n  %6")
                           .arg(m_road)
                           .arg(n)
                           .arg(baseSeed())
                           .arg(day.seed)
                           .arg(day.traits(), problems.join(QStringLiteral("\n  ")));
        if (m_failed <= 3)
            text += QStringLiteral("\nthe operator was told:\n  ") + told.join(QStringLiteral("\n  "))
                    + QStringLiteral("\nthe day:\n") + day.listing();
        ADD_FAILURE() << text.toStdString();
    }

private:
    QString m_road;
    int m_days = 0;
    int m_failed = 0;
    std::map<QString, int> m_kinds;
};

// A till with its database (SAP or not) and the day's rows in it.
// Sets a setting to a value as a shop's database may hold it; an empty text
// is stored as it stands, in a number column too, as an older version left it.
void storeSetting(test::TillDatabase &till, const QString &column, const Value &value)
{
    if (!value.isEmpty() && !(value.isText() && value.toText().isEmpty())) {
        till.setOption(column, value);
        return;
    }
    try {
        till.db().Execute(QStringLiteral("UPDATE Options SET %1 = ?").arg(column), {Value(QStringLiteral(""))},
                          dbFailOnError);
    } catch (const DbError &) {
        // A number column holds no text: empty is Null there.
        till.db().Execute(QStringLiteral("UPDATE Options SET %1 = NULL").arg(column), dbFailOnError);
    }
    gs().rsOptions->Requery();
}

class Till
{
public:
    explicit Till(bool sap) : till(sap), m_sap(sap)
    {
        for (const auto &[column, value] : test::randomDayOptions())
            till.setOption(column, value);
        gs().Overwrite = QStringLiteral("1");
        gs().PointID = QStringLiteral("Kasse 1");
    }

    void load(const RandomDay &day)
    {
        for (const auto &[column, value] : test::randomDayOptions())
            till.setOption(column, value);
        for (const auto &[column, value] : day.options)
            storeSetting(till, column, value);
        loadRows(day.rows);
        till.setOption(QStringLiteral("NextVoucherNo"), 500);
        till.setOption(QStringLiteral("CreditToOrder"), day.creditToOrder ? -1 : 0);
        till.setOption(QStringLiteral("RoundOff"), day.roundOff);
        if (day.madeCustomer)
            registerCustomer(*day.madeCustomer, day.madeCustomer->name);
    }

    // The customer the till made, under the name this register holds it
    // by, new since the last transfer.
    void registerCustomer(const test::TillMadeCustomer &customer, const QString &name)
    {
        till.db().Execute(QStringLiteral("DELETE FROM Customers WHERE ID = ?"), {Value(customer.id)}, dbFailOnError);
        till.insert(QStringLiteral("Customers"),
                    {{QStringLiteral("ID"), customer.id}, {QStringLiteral("Name"), name}, {QStringLiteral("Status"), 1}});
    }

    // The rows alone, in place of what the database held.
    void loadRows(const test::BalancedDay &rows)
    {
        till.db().Execute(QStringLiteral("DELETE FROM SalesLines"));
        till.db().Execute(QStringLiteral("DELETE FROM Sales"));
        for (test::DayColumns sale : rows.sales) {
            for (auto &[column, value] : sale)
                if (column == QLatin1String("CustomerID") && m_sap && value.toText() == QLatin1String("0"))
                    value = QStringLiteral(" ");
            till.insert(QStringLiteral("Sales"), sale);
        }
        for (const test::DayColumns &line : rows.lines)
            till.insert(QStringLiteral("SalesLines"), line);
    }

    std::map<int, int> salesStatus()
    {
        std::map<int, int> out;
        auto rs = till.db().OpenRecordset(QStringLiteral("SELECT ID, SalesStatus FROM Sales"), dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out[int(rs->value(0).toInteger())] = int(NullToZero(rs->value(1)).toInteger());
        return out;
    }

    static DayEndInput input(const RandomDay &day)
    {
        DayEndInput in;
        in.firstDate = in.lastDate = QDate::fromString(QString::number(day.date), QStringLiteral("yyyyMMdd"));
        in.vouchers = true;
        in.details = day.details;
        in.cashDifference = day.cashDifference;
        in.amounts = day.counted;
        return in;
    }

    test::TillDatabase till;

private:
    bool m_sap;
};

// What every road's days share: temporary folders in memory, the clock at
// the evening of the day, and the operator who answers the runs.
class RandomDayBalance : public ::testing::Test
{
protected:
    // Day n of the run, the clock a minute later each day.
    RandomDay dayAt(int n)
    {
        clock.set(QDateTime(QDate(2024, 3, 5), QTime(18, 0)).addSecs(60 * n));
        return test::randomDay(test::randomDaySeed(baseSeed(), n), 1000 + n * 100);
    }

    const FoldersInMemory memory;
    TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(18, 0))};
    Operator op;
    ScopedPrompt prompt{op};
};

// ---- The till's own roads ----

TEST_F(RandomDayBalance, TheTillsVismaDayEndBalancesEveryVoucher)
{
    Till till(false);
    test::RoutineRecorder recorder;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("bilag.txt"));
    gs().VoucherFileName = target;
    Tally tally(QStringLiteral("till Visma"));

    for (const int n : daysToRun(300)) {
        const RandomDay day = dayAt(n);
        till.load(day);
        QFile::remove(target);
        op.startDay(day.answerLeftOut, [&] { return QFile::exists(target); });
        RunDayEnd(Till::input(day), defaultDayEndSections());
        Outcome out;
        out.wrote = QFile::exists(target);
        if (out.wrote) {
            const QByteArray file = test::fileBytes(target);
            out.vouchers = test::vismaVoucherSides(file);
            // Its cash and card rows are the dialog's counted figures, not
            // the till's money: what it posts is the money of the sales it takes.
            qint64 posted = 0;
            for (const test::TakenMoney &m : day.money)
                posted += m.amount;
            out.more << everyKroneProblems(day, op, posted);
            out.more << test::voucherDepartmentProblems(day, file);
        } else if (!stoppedByOperator(day, op) && day.hasPostedSale(true) && !op.toldOf(AccountsWaitingTold))
            out.more << QStringLiteral("[not written] the run wrote no voucher file");
        out.salesStatus = till.salesStatus();
        out.more << exchangeProblems(day, op, out);
        if (const auto refused = refusedForAccounts(day, op, out.wrote, out.salesStatus, std::nullopt, true, true)) {
            tally.add(day, n, *refused, op.told);
            continue;
        }
        tally.add(day, n, problemsOf(day, op, out, FinalQuestion, day.leftOutTotal()), op.told);
    }
}

TEST_F(RandomDayBalance, TheGlobalDayEndBalancesEveryVoucherOnLedgerAccounts)
{
    Till till(false);
    test::RoutineRecorder recorder;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("global.txt"));
    gs().VoucherFileName = target;
    Tally tally(QStringLiteral("GLOBAL"));

    for (const int n : daysToRun(300)) {
        const RandomDay day = dayAt(n);
        till.load(day);
        QFile::remove(target);
        op.startDay(day.answerLeftOut, [&] { return QFile::exists(target); });
        RunGlobalDayEnd(Till::input(day));
        Outcome out;
        out.wrote = QFile::exists(target);
        if (out.wrote) {
            const QByteArray file = test::fileBytes(target);
            out.vouchers = test::globalVoucherSides(file);
            out.more << moneyProblems(day, op, {}, AccountMoves::ofGlobal(file));
            // The account fields take ledger accounts, never a customer.
            for (const QByteArray &raw : file.split('\n')) {
                const QStringList f = QString::fromLatin1(raw.trimmed()).split(QLatin1Char(','));
                for (int i : {8, 9})
                    if (f.size() > 9 && f[i].startsWith(QLatin1String("1000")) && f[i].size() == 5)
                        out.more << QStringLiteral("[customer as account] %1").arg(QString::fromLatin1(raw.trimmed()));
            }
        } else if (!stoppedByOperator(day, op) && day.hasPostedSale(false)) {
            out.more << QStringLiteral("[not written] the run wrote no voucher file");
        }
        out.salesStatus = till.salesStatus();
        out.more << exchangeProblems(day, op, out);
        const qint64 off = day.leftOutTotal() + offByKeysWithoutAccount(day)
                           + (day.noCustomerLedger ? accountLinesTotal(day) : 0);
        tally.add(day, n, problemsOf(day, op, out, FinalQuestion, off), op.told);
    }
}

// ---- The XML day-end and the day-end server ----

// The till hands each day to the server through the XML day-end; the
// server runs the data set as its operator does, from its window.
class ServerSite
{
public:
    ServerSite(bool sap) : till(sap)
    {
        gs().XMLPrefix = QStringLiteral("K1_");
        gs().XMLCommand = QString();
        QDir(program.path()).mkdir(QStringLiteral("out"));
        bindServerRoutines();
        bindVismaRoutines();
        bindSapRoutines();
        QStringList ini{QStringLiteral("Datapath=") + gs().Datapath,
                        QStringLiteral("PointID=Kasse 1"),
                        QStringLiteral("AccountingSystem=") + (sap ? QStringLiteral("SAP") : QStringLiteral("Visma")),
                        QStringLiteral("VoucherFileName=") + voucherTarget(),
                        QStringLiteral("EDIFileName=") + program.filePath(QStringLiteral("out/Ordre.txt")),
                        QStringLiteral("Overwrite=1")};
        if (sap)
            ini << QStringLiteral("SAPServer=") + QLatin1String(test::SimulatedCompany::server)
                << QStringLiteral("SAPCompanyDatabase=") + company->path()
                << QStringLiteral("SAPUserName=") + QLatin1String(test::SimulatedCompany::user)
                << QStringLiteral("SAPPassword=") + QLatin1String(test::SimulatedCompany::password)
                << QStringLiteral("SAPDBUser=") + QLatin1String(test::SimulatedCompany::dbUser)
                << QStringLiteral("SAPDBPassword=") + QLatin1String(test::SimulatedCompany::dbPassword)
                << QStringLiteral("SAPUseTrusted=0");
        writeIni(QStringLiteral("BrastelPOS.ini"), ini);
        writeIni(QStringLiteral("BRDayEndServer.ini"), {});
        // The accounts of the sample's settings and of the cost accounts,
        // and the deposit slip's item.
        Database db;
        db.open(company->path());
        for (const char *account : {"1400", "1460", "2900", "2990", "3010", "4000", "4300", "7740"})
            erp::addAccount(db, QString::fromLatin1(account), QStringLiteral("Konto ") + QLatin1String(account));
        erp::addItem(db, QStringLiteral("PANT"), QStringLiteral("Pant"));
        db.Close();
    }
    ~ServerSite()
    {
        closeServerWindow();
        resetSapSession();
        resetServerState();
    }

    QString voucherTarget() const { return program.filePath(QStringLiteral("out/Bilag.txt")); }

    // The XML day-end of the day on the till that made it (till 2 writes
    // its data sets under its own prefix), the data set moved to the
    // server's folder; then the server's database (till 1's) as the day
    // says. False when the till wrote no data set. `salesStatus` holds the
    // day's sales as the till left them.
    bool xmlDayEnd(const RandomDay &day)
    {
        // A data set an earlier day left (refused or stopped) is not run again.
        const QDir server(program.path());
        for (const QString &name : server.entryList({QStringLiteral("*DayEnd*.XML")}, QDir::Files))
            QFile::remove(server.filePath(name));
        const bool otherTill = day.point != QLatin1String("Kasse 1");
        const QString prefix = otherTill ? QStringLiteral("K2_") : QStringLiteral("K1_");
        gs().XMLPrefix = prefix;
        gs().PointID = day.point;
        {
            test::RoutineRecorder recorder; // the report is not printed
            XmlDayEndInput in;
            in.day = Till::input(day);
            in.day.vouchers = false;
            in.day.orders = true;
            RunXmlDayEnd(in);
        }
        gs().XMLPrefix = QStringLiteral("K1_");
        gs().PointID = QStringLiteral("Kasse 1");
        salesStatus = till.salesStatus();
        const QDir data(gs().Datapath);
        bool moved = false;
        for (const QString &name : data.entryList({prefix + QStringLiteral("DayEnd*.XML")}, QDir::Files)) {
            QFile::remove(program.filePath(name));
            moved = QFile::rename(data.filePath(name), program.filePath(name)) || moved;
        }
        // A run that wrote nothing is run again on the till's database as it left it.
        if (!moved)
            return false;
        switch (day.server) {
        case test::ServerDatabase::SameDay: break;
        case test::ServerDatabase::CleanedUp: till.loadRows({}); break;
        default: till.loadRows(day.serverRows); break;
        }
        // The register beside the server is till 1's.
        if (day.madeCustomer && otherTill) {
            if (day.madeCustomer->inRegister)
                till.registerCustomer(*day.madeCustomer, day.madeCustomer->serverName);
            else
                till.till.db().Execute(QStringLiteral("DELETE FROM Customers WHERE ID = ?"),
                                       {Value(day.madeCustomer->id)}, dbFailOnError);
        }
        till.till.db().Execute(QStringLiteral("DELETE FROM Tax"));
        for (const auto &[code, rate] : day.accountKinds.serverTaxRates)
            till.till.insert(QStringLiteral("Tax"), {{QStringLiteral("TaxCode"), code}, {QStringLiteral("Rate"), rate}});
        return moved;
    }

    // Whether a data set stands written in the till's data folder.
    static bool dataSetWritten()
    {
        return !QDir(gs().Datapath).entryList({QStringLiteral("K?_DayEnd*.XML")}, QDir::Files).isEmpty();
    }

    // Every data set listed, selected and started; the log.
    QStringList runServer()
    {
        // Each day's registers are its own: so is what the server knows of
        // the tills' customers.
        if (const QString server = QDir(gs().Datapath).filePath(QStringLiteral("BRDayEndServer.mdb")); QFile::exists(server)) {
            Database db;
            db.open(server);
            if (db.tableExists(QStringLiteral("PostedCustomers")))
                db.Execute(QStringLiteral("DELETE FROM PostedCustomers"), dbFailOnError);
        }
        const QString cwd = QDir::currentPath();
        FrmServerMain &window = Main(program.path());
        for (int i = 0; i < window.ListDayEnd.ListCount(); ++i)
            window.ListDayEnd.setSelected(i, true);
        window.btStart_Click();
        QStringList log;
        for (int i = 0; i < window.List.ListCount(); ++i)
            log << window.List.List(i);
        listedAfter = window.ListDayEnd.ListCount();
        closeServerWindow();
        resetSapSession();
        resetServerState();
        QDir::setCurrent(cwd);
        return log;
    }

    Till till;
    QTemporaryDir program;
    std::unique_ptr<test::SimulatedCompany> company = std::make_unique<test::SimulatedCompany>();
    int listedAfter = 0;
    std::map<int, int> salesStatus;

private:
    void writeIni(const QString &name, const QStringList &lines)
    {
        QFile f(program.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[General]\r\n" + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
};

// Each product line of the order file priced without VAT from the line's
// own amount and VAT (Price × (Amount − VATAmount) / Amount), whatever tax
// codes the database beside the server holds.
QStringList orderPriceProblems(const RandomDay &day, const QByteArray &orders)
{
    std::map<int, std::vector<double>> expected; // per sale, its order lines' net prices
    for (const test::DayColumns &line : day.rows.lines) {
        std::map<QString, Value> l(line.begin(), line.end());
        const qint64 type = l[QStringLiteral("TransType")].toInteger();
        if (type != 1 && type != 2 && type != 60)
            continue;
        const double price = l[QStringLiteral("Price")].toDouble();
        const double amount = l[QStringLiteral("Amount")].toDouble();
        const Value vat = l[QStringLiteral("VATAmount")];
        const double net = std::llround(amount * 100) != 0 && !vat.isNull()
                               ? price * (amount - vat.toDouble()) / amount
                               : price;
        expected[int(l[QStringLiteral("SalesID")].toInteger())].push_back(net);
    }
    QStringList problems;
    int sale = 0;
    std::size_t at = 0;
    for (const QByteArray &raw : orders.split('\n')) {
        const QList<QByteArray> c = raw.trimmed().split(';');
        if (c.size() < 6)
            continue;
        if (c[0] == "H") {
            sale = c.value(34).trimmed().toInt();
            at = 0;
            continue;
        }
        const auto it = expected.find(sale);
        if (it == expected.end() || at >= it->second.size())
            continue;
        const double want = it->second[at++];
        const double got = c[5].trimmed().toDouble();
        if (std::fabs(got - want) > 0.006)
            problems << QStringLiteral("[order price] sale %1, product %2: the order says %3, the line's own net "
                                       "price is %4")
                            .arg(sale)
                            .arg(QString::fromLatin1(c[2].trimmed()))
                            .arg(got, 0, 'f', 2)
                            .arg(want, 0, 'f', 2);
    }
    return problems;
}

// The XML day-end of a day with receipts its check refuses: the first run
// stops with their list, writes nothing and sets them back. Returns the day
// as the run after it sees it (those receipts taken out, their money to be
// named) and the problems of the first run.
std::pair<RandomDay, QStringList> refusedFirst(ServerSite &site, const RandomDay &day, const Operator &op,
                                               const std::function<bool()> &written)
{
    if (day.negativeReceipts.empty())
        return {day, {}};
    const bool moved = site.xmlDayEnd(day);
    QStringList problems = refusedOnXmlRoad(day, op, moved || written());
    for (int sale : day.negativeReceipts) {
        const auto status = site.salesStatus.find(sale);
        if (status != site.salesStatus.end() && status->second != 0)
            problems << QStringLiteral("[negative receipt] refused, and sale %1 is settled").arg(sale);
    }
    return {test::afterReceiptCheck(day), problems};
}

TEST_F(RandomDayBalance, TheServersVismaRoadBalancesEveryVoucherOfTheXmlDayEnd)
{
    ServerSite site(false);
    Tally tally(QStringLiteral("XML day-end to the server's Visma road"));

    for (const int n : daysToRun(200)) {
        const RandomDay day = dayAt(n);
        site.till.load(day);
        QFile::remove(site.voucherTarget());
        const auto written = [&] { return QFile::exists(site.voucherTarget()) || ServerSite::dataSetWritten(); };
        op.startDay(day.answerLeftOut, written);
        const auto [checked, firstRun] = refusedFirst(site, day, op, written);
        Outcome out;
        if (site.xmlDayEnd(day)) {
            const QStringList log = site.runServer();
            for (const QString &line : log)
                if (line.contains(QStringLiteral("MED FEIL")) && !stoppedByOperator(day, op))
                    out.more << QStringLiteral("[run failed] ") + log.join(QStringLiteral(" / "));
        }
        out.stillListed = site.listedAfter > 0;
        out.wrote = QFile::exists(site.voucherTarget());
        if (out.wrote) {
            const QByteArray file = test::fileBytes(site.voucherTarget());
            out.vouchers = test::vismaVoucherSides(file);
            out.more << moneyProblems(checked, op, {}, AccountMoves::ofVisma(file));
            out.more << test::voucherDepartmentProblems(checked, file);
            out.more << madeCustomerProblems(
                checked, true,
                file.contains("@Actor (=CustNo, Nm)")
                    && file.contains(QStringLiteral("\"%1\" \"%2\"\r\n")
                                         .arg(checked.madeCustomer ? checked.madeCustomer->id : QString(),
                                              checked.madeCustomer ? checked.madeCustomer->name : QString())
                                         .toLatin1()));
        } else if (!stoppedByOperator(checked, op) && checked.hasPostedSale(false) && !op.toldOf(AccountsWaitingTold)) {
            out.more << QStringLiteral("[not written] the server wrote no voucher file");
        }
        out.salesStatus = site.salesStatus;
        if (const QString orders = site.program.filePath(QStringLiteral("out/Ordre.txt")); out.wrote)
            out.more << orderPriceProblems(checked, test::fileBytes(orders));
        QStringList problems = firstRun;
        if (const auto clash = customerClashOnXmlRoad(checked, op, out.wrote, out.stillListed))
            problems << *clash;
        else if (const auto waits = refusedForAccounts(checked, op, out.wrote, {}, out.stillListed, false, true))
            problems << *waits;
        else
            problems << problemsOf(checked, op, out, ServerQuestion,
                                   checked.leftOutTotal() + offByKeysWithoutAccount(checked));
        tally.add(day, n, problems, op.told);
    }
}

// ---- The SAP road ----

// The company's file from outside: what it holds after each day.
class CompanyBooks
{
public:
    explicit CompanyBooks(const QString &path) : m_path(path) {}

    // Marks where the day's postings begin.
    void startDay()
    {
        m_trans = number(QStringLiteral("SELECT IFNULL(MAX(TransId), 0) FROM OJDT"));
        for (const char *head : {"OINV", "ORIN", "ODLN", "ORDN", "ORDR"})
            m_docs[QLatin1String(head)] =
                number(QStringLiteral("SELECT IFNULL(MAX(DocEntry), 0) FROM %1").arg(QLatin1String(head)));
    }

    bool postedToday()
    {
        if (number(QStringLiteral("SELECT IFNULL(MAX(TransId), 0) FROM OJDT")) != m_trans)
            return true;
        for (const auto &[head, last] : m_docs)
            if (number(QStringLiteral("SELECT IFNULL(MAX(DocEntry), 0) FROM %1").arg(head)) != last)
                return true;
        return false;
    }

    // The day's journal entries, each debit against credit.
    std::map<QString, VoucherSides> entries()
    {
        std::map<QString, VoucherSides> out;
        for (const auto &row : rows(QStringLiteral("SELECT TransId, SUM(Debit), SUM(Credit) FROM JDT1 WHERE "
                                                   "TransId > %1 GROUP BY TransId")
                                        .arg(m_trans))) {
            VoucherSides &s = out[QStringLiteral("JE ") + row[0].toText()];
            s.debit = std::llround(row[1].toDouble() * 100);
            s.credit = std::llround(row[2].toDouble() * 100);
        }
        return out;
    }

    // The day's movement of an account, debit less credit, in øre.
    qint64 account(const QString &code)
    {
        return std::llround(
            number(QStringLiteral("SELECT IFNULL(SUM(Debit - Credit), 0) * 100 FROM JDT1 WHERE TransId > %1 AND "
                                  "Account = '%2'")
                       .arg(m_trans)
                       .arg(code)));
    }

    // What the day's documents and entries leave on a customer's account:
    // invoices less credit notes, and the entries on the customer.
    qint64 customer(const QString &code)
    {
        qint64 sum = std::llround(number(QStringLiteral("SELECT IFNULL(SUM(Debit - Credit), 0) * 100 FROM JDT1 WHERE "
                                                        "TransId > %1 AND ShortName = '%2'")
                                             .arg(m_trans)
                                             .arg(code)));
        sum += documents(QStringLiteral("OINV"), QStringLiteral("CardCode = '%1'").arg(code));
        sum -= documents(QStringLiteral("ORIN"), QStringLiteral("CardCode = '%1'").arg(code));
        return sum;
    }

    // The costing codes of the day's document lines, each once.
    std::set<QString> costingCodes()
    {
        std::set<QString> out;
        for (const char *lines : {"INV1", "RIN1", "DLN1", "RDN1", "RDR1"}) {
            const QString head = QLatin1Char('O') + QString::fromLatin1(lines).left(3);
            for (const auto &row : rows(QStringLiteral("SELECT DISTINCT IFNULL(l.OcrCode, '<null>') FROM %1 l JOIN %2 h "
                                                       "ON h.DocEntry = l.DocEntry WHERE h.DocEntry > %3")
                                            .arg(QLatin1String(lines), head)
                                            .arg(m_docs[head])))
                out.insert(row[0].toText());
        }
        return out;
    }

    // The value of the day's documents of a kind for the sale: delivery
    // notes, orders and returns of a credit sale.
    qint64 saleDocuments(int sale)
    {
        qint64 sum = 0;
        const QString where = QStringLiteral("Ref1 = '%1'").arg(sale);
        sum += documents(QStringLiteral("ODLN"), where);
        sum += documents(QStringLiteral("ORDR"), where);
        sum -= documents(QStringLiteral("ORDN"), where);
        return sum;
    }

private:
    // A document line's total as the company reckons it: the line total it
    // keeps where it keeps one; else the price after VAT for the quantity,
    // with the discount percent taken off it again as the accounting
    // system does when the percent is set after the price.
    qint64 documents(const QString &head, const QString &where)
    {
        const QString lines = head.mid(1) + QLatin1Char('1');
        const QString total = hasColumn(lines, QStringLiteral("GTotal"))
                                  ? QStringLiteral("ROUND(l.GTotal, 2)")
                                  : QStringLiteral("ROUND(l.Quantity * l.PriceAfVAT * (100 - IFNULL(l.DiscPrcnt, 0)) "
                                                   "/ 100, 2)");
        return std::llround(number(QStringLiteral("SELECT IFNULL(SUM(%1), 0) * 100 FROM %2 l JOIN %3 h ON "
                                                  "h.DocEntry = l.DocEntry WHERE h.DocEntry > %4 AND h.%5")
                                       .arg(total, lines, head)
                                       .arg(m_docs[head])
                                       .arg(where)));
    }

    bool hasColumn(const QString &table, const QString &column)
    {
        for (const auto &row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            if (row[1].toText().compare(column, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    std::vector<std::vector<Value>> rows(const QString &sql) { return test::rowsIn(m_path, sql); }
    double number(const QString &sql)
    {
        const auto r = rows(sql);
        return r.empty() || r[0].empty() ? 0 : NullToZero(r[0][0]).toDouble();
    }

    QString m_path;
    qint64 m_trans = 0;
    std::map<QString, qint64> m_docs;
};

TEST_F(RandomDayBalance, TheServersSapRoadPostsTheTillsMoneyToTheCompany)
{
    ServerSite site(true);
    CompanyBooks books(site.company->path());
    Tally tally(QStringLiteral("XML day-end to the server's SAP road"));

    for (const int n : daysToRun(200)) {
        const RandomDay day = dayAt(n);
        site.till.load(day);
        books.startDay();
        const auto written = [&] { return books.postedToday() || ServerSite::dataSetWritten(); };
        op.startDay(day.answerLeftOut, written);
        const auto [checked, firstRun] = refusedFirst(site, day, op, written);
        Outcome out;
        bool failed = false;
        if (site.xmlDayEnd(day)) {
            const QStringList log = site.runServer();
            for (const QString &line : log)
                failed = failed || line.contains(QStringLiteral("MED FEIL"));
            if (failed && !stoppedByOperator(day, op))
                out.more << QStringLiteral("[run failed] ") + log.join(QStringLiteral(" / "));
        }
        out.stillListed = site.listedAfter > 0;
        out.wrote = books.postedToday();
        out.salesStatus = site.salesStatus;
        if (out.wrote) {
            out.vouchers = books.entries();
            out.more << moneyProblems(checked, op, {}, [&](const QString &account) { return books.account(account); });
            out.more << madeCustomerProblems(
                checked, true,
                checked.madeCustomer
                    && site.company
                               ->scalar(QStringLiteral("SELECT COUNT(*) FROM OCRD WHERE CardCode = '%1'")
                                            .arg(checked.madeCustomer->id))
                               .toInteger()
                           == 1);
            // The department goes on every line as its costing code, a text
            // code in the company, as the settings hold it.
            const QString dept = NullToSpace(day.option(QStringLiteral("DeptNo")));
            for (const QString &code : books.costingCodes())
                if (code != dept)
                    out.more << QStringLiteral("[department] a document line's costing code is '%1', the setting '%2'")
                                    .arg(code, dept);
            // Lines left out (as told) leave their sale's customer (the cash
            // customer when the sale names none) short of them.
            std::map<int, QString> customerOf;
            for (const test::DayColumns &sale : checked.rows.sales) {
                int id = 0;
                QString customer;
                for (const auto &[name, value] : sale) {
                    if (name == QLatin1String("ID"))
                        id = int(value.toInteger());
                    else if (name == QLatin1String("CustomerID"))
                        customer = value.toText();
                }
                customerOf[id] = customer.isEmpty() || customer == QLatin1String("0") ? QStringLiteral("10000")
                                                                                      : customer;
            }
            std::map<QString, qint64> leftOut;
            for (const test::LeftOutLine &l : checked.leftOut)
                leftOut[customerOf[l.sale]] += l.amount;
            for (const QString &customer : {QStringLiteral("10000"), QStringLiteral("10001"), QStringLiteral("10002")}) {
                const auto it = checked.paidOnAccount.find(customer);
                const qint64 till = -(it == checked.paidOnAccount.end() ? 0 : it->second);
                const qint64 company = books.customer(customer);
                if (company != till - leftOut[customer])
                    out.more << QStringLiteral("[customer %1] the company's account moved %2, the till's %3")
                                    .arg(customer, money(company), money(till));
            }
            for (const auto &[sale, total] : checked.creditSaleTotal) {
                const qint64 company = books.saleDocuments(sale);
                if (company != total)
                    out.more << QStringLiteral("[credit sale] sale %1: the company's document holds %2, the "
                                               "customer owes %3")
                                    .arg(sale)
                                    .arg(money(company), money(total));
            }
        } else if (!stoppedByOperator(checked, op) && checked.hasPostedSale(false)) {
            out.more << QStringLiteral("[not posted] nothing reached the company");
        }
        QStringList problems = firstRun;
        // The SAP road asks for a missing account before it compares the
        // customers: a day it stopped there has no clash told yet.
        if (const auto asked = refusedForAccounts(checked, op, out.wrote, {}, out.stillListed, false, false,
                                                  SapAccountAsked))
            problems << *asked; // asked for the account, the operator gave none
        else if (const auto clash = customerClashOnXmlRoad(checked, op, out.wrote, out.stillListed))
            problems << *clash;
        else
            problems << problemsOf(checked, op, out, ServerQuestion, 0);
        tally.add(day, n, problems, op.told);
    }
}

// ---- Every account setting on every road ----

// A day on which every account setting carries money: the balanced day,
// a sale on each of the keys 2 to 7 with its cost (the lines name no cost
// account), a completed sale to a customer, and a product line of account
// 0 (which takes Options.SalesAccount).
RandomDay accountsDay()
{
    RandomDay day;
    day.seed = 0;
    day.date = test::BalancedDate;
    day.rows = test::balancedDay();
    // Its customers under the names the books know them by: the SAP road
    // refuses a clash before it asks for any account.
    const std::map<QString, QString> booksName{{QStringLiteral("10001"), QStringLiteral("Nordlys Bygg AS")},
                                               {QStringLiteral("10002"), QStringLiteral("Fjellheim Elektro")}};
    const auto nameAsTheBooks = [&booksName](test::DayColumns &sale) {
        const auto id = std::find_if(sale.begin(), sale.end(), [](const auto &c) { return c.first == QLatin1String("CustomerID"); });
        const auto name = std::find_if(sale.begin(), sale.end(), [](const auto &c) { return c.first == QLatin1String("CustomerName"); });
        if (id != sale.end() && name != sale.end() && booksName.count(id->second.toText()))
            name->second = booksName.at(id->second.toText());
    };
    for (test::DayColumns &sale : day.rows.sales)
        nameAsTheBooks(sale);
    int lineId = 0;
    for (const test::DayColumns &l : day.rows.lines)
        lineId = std::max(lineId, int(l.front().second.toInteger()));
    const auto sale = [&](int id, const QString &customer, int tender, const Value &account) {
        day.rows.sales.push_back({{QStringLiteral("ID"), id}, {QStringLiteral("SalesType"), 1},
                                  {QStringLiteral("SalesStatus"), 0}, {QStringLiteral("SalesDate"), day.date},
                                  {QStringLiteral("SalesTime"), 1300},
                                  {QStringLiteral("CustomerID"), customer.isEmpty() ? Value::null() : Value(customer)},
                                  {QStringLiteral("CustomerName"), QStringLiteral("Kunde")}});
        const auto line = [&](int lineNo, int type, double amount, test::DayColumns more) {
            test::DayColumns l{{QStringLiteral("ID"), ++lineId}, {QStringLiteral("SalesID"), id},
                               {QStringLiteral("LineNo"), lineNo}, {QStringLiteral("TransType"), type},
                               {QStringLiteral("Amount"), amount}, {QStringLiteral("SalesDate"), day.date}};
            l.insert(l.end(), more.begin(), more.end());
            day.rows.lines.push_back(l);
        };
        line(1, 1, 100.0,
             {{QStringLiteral("ProductID"), QStringLiteral("A1")}, {QStringLiteral("Description"), QStringLiteral("Vare")},
              {QStringLiteral("Qty"), 1.0}, {QStringLiteral("Price"), 100.0}, {QStringLiteral("Discount"), 0.0},
              {QStringLiteral("VATCode"), 3}, {QStringLiteral("VATAmount"), 20.0},
              {QStringLiteral("SalesAccount"), account}, {QStringLiteral("CostPrice"), 40.0}});
        line(2, tender, -100.0, {{QStringLiteral("Qty"), -1.0}});
        line(3, 0, 100.0, {{QStringLiteral("ProductID"), QStringLiteral("TOTAL")}, {QStringLiteral("Qty"), 1.0}});
    };
    for (int key = 2; key <= 7; ++key) {
        sale(300 + key, QString(), 20 + key, 3000);
        day.options.emplace_back(QStringLiteral("Card%1Account").arg(key), 1940);
        day.options.emplace_back(QStringLiteral("Card%1Name").arg(key), QStringLiteral("Kort %1").arg(key));
    }
    sale(308, QStringLiteral("10001"), 10, 3000);
    nameAsTheBooks(day.rows.sales.back());
    sale(309, QString(), 10, 0);
    day.options.emplace_back(QStringLiteral("CostAccounting"), -1);
    day.options.emplace_back(QStringLiteral("DebitCostAccount"), 4300);
    day.options.emplace_back(QStringLiteral("CreditCostAccount"), 1460);
    day.options.emplace_back(QStringLiteral("DetailedCustomerTransactions"), true);
    return day;
}

// Where each setting's money stands on the accounts day, per road: a sale
// and an amount the road must name; no sale where the road reads no money
// from the setting.
struct SettingMoney
{
    QString setting;
    int sale;
    QString amount;
};

enum class Road { TillVisma, Global, ServerVisma, Sap };

QString roadName(Road road)
{
    switch (road) {
    case Road::TillVisma: return QStringLiteral("till Visma");
    case Road::Global: return QStringLiteral("GLOBAL");
    case Road::ServerVisma: return QStringLiteral("server Visma");
    case Road::Sap: return QStringLiteral("SAP");
    }
    return QString();
}

std::vector<SettingMoney> moneyOf(Road road)
{
    std::vector<SettingMoney> out{{"CashAccount", 201, "200,00"}, {"BankAccount", 202, "200,00"},
                                  {"IOUAccount", 202, "49,00"},   {"Card1Account", 207, "200,00"},
                                  {"Long1", 201, "0,15"},         {"SalesAccount", 309, "100,00"}};
    for (int key = 2; key <= 7; ++key)
        out.push_back({QStringLiteral("Card%1Account").arg(key), 300 + key, QStringLiteral("100,00")});
    if (road == Road::TillVisma)
        out.insert(out.end(), {{"DebitCostAccount", 302, "40,00"},
                               {"CreditCostAccount", 302, "40,00"},
                               {"DetailedCustomerTransactionsAccount", 308, "100,00"},
                               {"DifferenceAccount", 0, ""}});
    if (road == Road::Global)
        out.push_back({"DetailedCustomerTransactionsAccount", 203, "257,00"});
    return out;
}

// Every account setting as Null, empty and 0, on every road that reads it:
// the money that would post on it is named by sale and amount before
// anything is written, no row stands on no account, and the Visma roads
// write nothing and settle nothing (the data set stays listed). GLOBAL
// leaves the money out once the operator agrees; SAP asks for the account
// (the operator gives none, so nothing is posted).
TEST_F(RandomDayBalance, EveryAccountSettingAsNullEmptyOrZeroOnEveryRoad)
{
    const std::vector<std::pair<const char *, Value>> noAccounts{
        {"Null", Value::null()}, {"empty", Value(QString())}, {"0", Value(0)}};
    const RandomDay day = accountsDay();
    clock.set(QDateTime(QDate(2024, 3, 5), QTime(18, 0)));
    for (Road road : {Road::TillVisma, Road::Global, Road::ServerVisma, Road::Sap}) {
        std::unique_ptr<ServerSite> site;
        std::unique_ptr<Till> own;
        if (road == Road::ServerVisma || road == Road::Sap)
            site = std::make_unique<ServerSite>(road == Road::Sap);
        else
            own = std::make_unique<Till>(false);
        Till &till = site ? site->till : *own;
        // The till's report is not printed; the server's roads keep their routines.
        std::optional<test::RoutineRecorder> recorder;
        if (!site)
            recorder.emplace();
        QTemporaryDir dir;
        const QString target = site ? site->voucherTarget() : dir.filePath(QStringLiteral("bilag.txt"));
        gs().VoucherFileName = target;
        std::unique_ptr<CompanyBooks> books;
        if (road == Road::Sap)
            books = std::make_unique<CompanyBooks>(site->company->path());
        for (const SettingMoney &money : moneyOf(road)) {
            for (const auto &[valueName, value] : noAccounts) {
                const QString &setting = money.setting;
                const QString only = qEnvironmentVariable("BR_ACCOUNT_CASE");
                if (!only.isEmpty() && only != roadName(road) + QLatin1Char(':') + setting + QLatin1Char(':') + QLatin1String(valueName))
                    continue;
                SCOPED_TRACE((roadName(road) + QStringLiteral(": %1 as %2").arg(setting, QLatin1String(valueName)))
                                 .toStdString());
                till.load(day);
                storeSetting(till.till, setting, value);
                QFile::remove(target);
                if (books)
                    books->startDay();
                const auto written = [&] {
                    return books ? books->postedToday() : QFile::exists(target) || (site && ServerSite::dataSetWritten());
                };
                op.startDay(true, written);
                bool listed = false;
                QStringList log;
                if (site) {
                    ASSERT_TRUE(site->xmlDayEnd(day));
                    log = site->runServer();
                    listed = site->listedAfter > 0;
                } else if (road == Road::TillVisma) {
                    RunDayEnd(Till::input(day), defaultDayEndSections());
                } else {
                    RunGlobalDayEnd(Till::input(day));
                }
                if (money.sale != 0) {
                    EXPECT_TRUE(op.namedBeforeWriting(money.sale, {money.amount}))
                        << "Bong " << money.sale << " " << money.amount.toStdString() << " not named; told:\n"
                        << op.told.join(QStringLiteral("\n---\n")).toStdString() << "\nlog:\n"
                        << log.join(QLatin1Char('\n')).toStdString();
                }
                if (books) {
                    const auto rows = test::rowsIn(site->company->path(),
                                                   QStringLiteral("SELECT COUNT(*) FROM JDT1 WHERE Account IS NULL OR "
                                                                  "TRIM(Account) = '' OR Account = '0'"));
                    EXPECT_EQ(rows.at(0).at(0).toInteger(), 0) << "journal lines on no account";
                    if (setting != QLatin1String("SalesAccount")) {
                        EXPECT_FALSE(books->postedToday());
                    }
                    continue;
                }
                if (QFile::exists(target)) {
                    const QByteArray file = test::fileBytes(target);
                    for (const auto &[number, sides] :
                         road == Road::Global ? test::globalVoucherSides(file) : test::vismaVoucherSides(file))
                        EXPECT_EQ(sides.sideless, 0) << "voucher " << number.toStdString() << " has rows on no account";
                }
                const bool refuses = road != Road::Global && money.sale != 0;
                if (!refuses)
                    continue;
                EXPECT_FALSE(QFile::exists(target)) << "written though money waits for an account";
                if (site) {
                    EXPECT_TRUE(listed) << "the data set was archived";
                } else {
                    for (const auto &[sale, status] : till.salesStatus())
                        EXPECT_EQ(status, 0) << "sale " << sale << " settled";
                }
            }
        }
    }
}

} // namespace
} // namespace br
