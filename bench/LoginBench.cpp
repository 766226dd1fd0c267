// The logins the operator waits for, on a till of 30 operators with
// passwords at the stored strength: the operator's password at the start of
// a sale (the prompt SaleReset shows) for the first operator by number, the
// last, and a password that is nobody's; and the back office's "Pålogging"
// with the administrator's and with the superuser's password. Beside them
// the floor, one hash by libcrypto alone, and the till's own check of one
// stored password. The roads run in turn, round after round, so each is
// measured beside the floor under the same load.
//
// Each road is timed from the typed password handed over to the answer: the
// prompt returned with the operator set, the refusal shown, or the role
// granted. Wall time is what the operator waits; CPU time is the whole
// process's, over all cores. The figures go beside the goal of 0.3 s.
//
//   login_bench [rounds]

#include "BenchMachine.h"
#include "BenchTill.h"

#include "base/Password.h"
#include "core/FrmLogin.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sale/SaleStart.h"
#include "salemodel/SaleModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace br;

namespace {

constexpr int OperatorCount = 30;
constexpr double Goal = 0.3;

QString operatorPassword(int n) { return QStringLiteral("Selger %1 Æø").arg(n); }
const QString NobodysPassword = QStringLiteral("Ingen sitt passord");
const QString AdministratorPassword = QStringLiteral("Sjef 1");
const QString SuperuserPassword = QStringLiteral("Vakt 2");

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One interval: started when the typed password is handed over, stopped
// when the answer is there.
class Stopwatch
{
public:
    void start()
    {
        cpu0_ = cpuSeconds();
        clock_.start();
        running_ = true;
    }
    void stop()
    {
        if (!running_)
            return;
        wall_ = double(clock_.nsecsElapsed()) / 1e9;
        cpu_ = cpuSeconds() - cpu0_;
        running_ = false;
    }
    double wall_ = 0, cpu_ = 0;

private:
    QElapsedTimer clock_;
    double cpu0_ = 0;
    bool running_ = false;
};

// Answers the operator prompt with the password of the road being timed; a
// refusal stops the clock, and the password after it is the first
// operator's, untimed, so that the prompt ends.
class BenchPrompt : public OperatorPrompt
{
public:
    QString answer;
    Stopwatch *watch = nullptr;
    int refusals = 0;

    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        watch->stop();
        ++refusals;
        if (text != QLatin1String("Finner ikke selgernummeret i databasen.")
            && !text.startsWith(QLatin1String("Oppgitt passord var hverken")))
            std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        answer = operatorPassword(1);
        return MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        watch->start();
        return answer;
    }
    void showForm(Form &, bool) override {}
};

struct Samples
{
    explicit Samples(const char *w) : what(w) {}
    const char *what;
    std::vector<double> wall, cpu;
};

void add(Samples &s, const Stopwatch &w)
{
    s.wall.push_back(w.wall_);
    s.cpu.push_back(w.cpu_);
}

void timeWork(Samples &s, const std::function<void()> &work)
{
    Stopwatch w;
    w.start();
    work();
    w.stop();
    add(s, w);
}

void fillTill(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    CreateNewDatabase(path);
    {
        Database db;
        db.open(path);
        db.Execute(QStringLiteral("UPDATE Options SET MandatorySelBuy = 1, SelBuyPwd = 1, AdministratorPWD = ?, "
                                  "SuperuserPWD = ?"),
                   {Value(EncodePassword(AdministratorPassword)), Value(EncodePassword(SuperuserPassword))},
                   dbFailOnError);
        for (int n = 1; n <= OperatorCount; ++n)
            db.Execute(QStringLiteral("INSERT INTO SelBuy (ID, Name, Pwd) VALUES (?, ?, ?)"),
                       {Value(qint64(100 + n)), Value(QStringLiteral("Selger %1").arg(n)),
                        Value(EncodePassword(operatorPassword(n)))},
                       dbFailOnError);
    }
    bench::openTillIn(folder);
}

void print(const Samples &s, const Samples &floor)
{
    const bench::Spread w = bench::spreadOf(s.wall), c = bench::spreadOf(s.cpu);
    const double f = bench::spreadOf(floor.wall).median;
    std::printf("%-34s %6.3f s (%.3f-%.3f)  %6.3f s (%.3f-%.3f)  %6.2f   %5.2f\n", s.what, w.median, w.low, w.high,
                c.median, c.low, c.high, f > 0 ? w.median / f : 0.0, w.median / Goal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir folder;
    std::fprintf(stderr, "Storing %d operators' passwords...\n", OperatorCount);
    fillTill(folder.path());
    BenchPrompt prompt;
    Stopwatch watch;
    prompt.watch = &watch;
    OperatorPrompt *previous = setPrompt(&prompt);
    std::printf("At the start: %s\n", bench::machineLoad().c_str());

    const QString storedOne = EncodePassword(operatorPassword(1));
    const QByteArray typedOne = operatorPassword(1).toUtf8();
    Samples floor{"one hash, libcrypto alone (floor)"}, one{"one password checked, the till's"},
        first{"operator 1 of 30"}, last{"operator 30 of 30"}, wrong{"wrong password, 30 operators"},
        administrator{"login, administrator"}, superuser{"login, superuser"};

    auto operatorRoad = [&](Samples &s, const QString &typed, bool refused) {
        prompt.answer = typed;
        prompt.refusals = 0;
        AskForOperator();
        if (!refused)
            watch.stop();
        if (prompt.refusals != (refused ? 1 : 0) || openSale().text(SaleField::Operator).isEmpty()) {
            std::fprintf(stderr, "the operator prompt did not answer as it should\n");
            std::exit(3);
        }
        add(s, watch);
    };
    auto loginRoad = [&](Samples &s, const QString &typed, bool isAdministrator) {
        FrmLogin login;
        login.setVisible(true);
        login.txtPassword.setText(typed);
        timeWork(s, [&] { login.cmdOK_Click(); });
        if (!gs().IsSuperuser || gs().IsAdministrator != isAdministrator) {
            std::fprintf(stderr, "the login did not grant its role\n");
            std::exit(3);
        }
        gs().IsAdministrator = gs().IsSuperuser = false;
    };

    for (int r = 0; r < rounds; ++r) {
        timeWork(floor, [&] {
            const QByteArray salt(12, 'x');
            unsigned char out[16];
            if (PKCS5_PBKDF2_HMAC(typedOne.constData(), int(typedOne.size()),
                                  reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                  PasswordIterations, EVP_sha256(), sizeof out, out)
                != 1)
                std::exit(2);
        });
        timeWork(one, [&] {
            if (!PasswordMatches(operatorPassword(1), storedOne))
                std::exit(3);
        });
        operatorRoad(first, operatorPassword(1), false);
        operatorRoad(last, operatorPassword(OperatorCount), false);
        operatorRoad(wrong, NobodysPassword, true);
        loginRoad(administrator, AdministratorPassword, true);
        loginRoad(superuser, SuperuserPassword, false);
    }

    std::printf("PBKDF2-HMAC-SHA256, %d iterations; %d rounds\n", PasswordIterations, rounds);
    std::printf("%-34s %-23s  %-23s  %-6s  %s\n", "road", "wall, median (range)", "CPU, median (range)", "x floor",
                "x 0.3 s");
    for (const Samples *s : {&floor, &one, &first, &last, &wrong, &administrator, &superuser})
        print(*s, floor);
    std::printf("At the end: %s\n", bench::machineLoad().c_str());
    setPrompt(previous);
    return 0;
}
