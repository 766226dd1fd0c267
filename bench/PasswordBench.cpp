// The passwords' hashes as the operator waits for them: a login (the typed
// password checked against its stored hash), a password stored, and the
// hashing of a salesperson import of 30 passwords, each beside libcrypto's
// PBKDF2-HMAC-SHA256 doing the same work, the two interleaved. CPU time
// beside wall time; the hash touches no disk.
//
//   password_bench [samples]

#include "BenchMachine.h"

#include "base/Password.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <openssl/evp.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace br;

namespace {

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Samples
{
    std::vector<double> wall, cpu;
};

void timeOnce(Samples &s, const std::function<void()> &work)
{
    QElapsedTimer clock;
    const double cpu0 = cpuSeconds();
    clock.start();
    work();
    s.wall.push_back(double(clock.nsecsElapsed()) / 1e9);
    s.cpu.push_back(cpuSeconds() - cpu0);
}

// What the same hash costs in libcrypto alone: the stored form's 16 bytes
// from a 12-byte salt.
void rawHash(const QByteArray &password, int iterations)
{
    const QByteArray salt(12, 'x');
    unsigned char out[16];
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), sizeof out, out)
        != 1) {
        std::fprintf(stderr, "libcrypto refused the hash\n");
        std::exit(2);
    }
}

void print(const char *what, const Samples &ours, const Samples &raw)
{
    const bench::Spread w = bench::spreadOf(ours.wall), c = bench::spreadOf(ours.cpu);
    const bench::Spread rw = bench::spreadOf(raw.wall), rc = bench::spreadOf(raw.cpu);
    std::printf("%s (%zu samples)\n", what, c.count);
    std::printf("  ours:       CPU %.3f s (%.3f-%.3f)   wall %.3f s (%.3f-%.3f)\n", c.median, c.low, c.high, w.median, w.low,
                w.high);
    std::printf("  libcrypto:  CPU %.3f s (%.3f-%.3f)   wall %.3f s (%.3f-%.3f)\n", rc.median, rc.low, rc.high, rw.median,
                rw.low, rw.high);
    if (rc.median > 0)
        std::printf("  ours / libcrypto, CPU: %.2f\n", c.median / rc.median);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::printf("At the start: %s\n", bench::machineLoad().c_str());

    const QString password = QStringLiteral("Kasse Æøå 1");
    const QString stored = EncodePassword(password);
    Samples login, loginRaw, store, storeRaw, import, importRaw;
    for (int i = 0; i < samples; ++i) {
        timeOnce(login, [&] {
            if (!PasswordMatches(password, stored))
                std::exit(3);
        });
        timeOnce(loginRaw, [&] { rawHash(password.toUtf8(), PasswordIterations); });
        timeOnce(store, [&] { EncodePassword(password); });
        timeOnce(storeRaw, [&] { rawHash(password.toUtf8(), PasswordIterations); });
    }
    // Fewer samples of the import's 30 hashes: each is 30 of the above.
    for (int i = 0; i < std::max(1, samples / 3); ++i) {
        timeOnce(import, [&] {
            for (int n = 0; n < 30; ++n)
                EncodePassword(password + QString::number(n));
        });
        timeOnce(importRaw, [&] {
            for (int n = 0; n < 30; ++n)
                rawHash((password + QString::number(n)).toUtf8(), PasswordIterations);
        });
    }
    std::printf("PBKDF2-HMAC-SHA256, %d iterations, 16-byte hash\n", PasswordIterations);
    print("Login: the typed password against its stored hash", login, loginRaw);
    print("A password stored", store, storeRaw);
    print("A salesperson import's 30 passwords stored", import, importRaw);
    std::printf("At the end: %s\n", bench::machineLoad().c_str());
    return 0;
}
