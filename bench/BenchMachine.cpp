/*
 * Reads the load and the disk from what Linux shows under /proc and /sys, and reduces samples to a
 * few order statistics. A fact that can't be read shows as a question mark or "unknown" and the
 * bench goes on, while a run that did no work ends the process.
 */
#include "BenchMachine.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace br::bench {

std::string diskKind(const QString &folder)
{
    struct stat st{};
    if (stat(QFile::encodeName(folder).constData(), &st) != 0)
        return "unknown";
    // The folder's device numbers are the key into mountinfo, whose third field holds the same
    // pair, such as "8:1".
    const unsigned maj = major(st.st_dev), min = minor(st.st_dev);
    std::string device = "?", fs = "?";
    if (FILE *m = std::fopen("/proc/self/mountinfo", "r")) {
        char line[4096];
        const std::string id = std::to_string(maj) + ":" + std::to_string(min);
        while (std::fgets(line, sizeof line, m)) {
            char mid[64], root[1024], point[1024], rest[2048];
            int a, b;
            if (std::sscanf(line, "%d %d %63s %1023s %1023s %2047[^\n]", &a, &b, mid, root, point, rest) == 6
                && id == mid) {
                // The number of optional fields before the " - " separator varies, so type and
                // source are found from the separator, not by position. A later mount of the same
                // device replaces an earlier one.
                const char *dash = std::strstr(rest, " - ");
                if (dash) {
                    char type[64], source[512];
                    if (std::sscanf(dash + 3, "%63s %511s", type, source) == 2) {
                        fs = type;
                        device = source;
                    }
                }
            }
        }
        std::fclose(m);
    }
    std::string rotational = "?";
    const std::string base = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    QFile rot(QStringLiteral("/sys/class/block/%1/queue/rotational").arg(QString::fromStdString(base)));
    // A partition has no queue directory of its own. Its class entry links into the parent disk's
    // directory, so ".." leads from sda1 to sda.
    if (!rot.exists())
        rot.setFileName(QStringLiteral("/sys/class/block/%1/../queue/rotational").arg(QString::fromStdString(base)));
    if (rot.open(QIODevice::ReadOnly))
        rotational = rot.readAll().trimmed().toStdString();
    return device + " (" + fs + ", rotational=" + rotational + ")";
}

std::string machineLoad()
{
    double l1 = -1, l5 = -1, l15 = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &l1, &l5, &l15) != 3)
            l1 = l5 = l15 = -1;
        std::fclose(f);
    }
    char buf[128];
    if (l1 < 0)
        std::snprintf(buf, sizeof buf, "load ? on %ld CPUs", sysconf(_SC_NPROCESSORS_ONLN));
    else
        std::snprintf(buf, sizeof buf, "load %.2f %.2f %.2f on %ld CPUs", l1, l5, l15,
                      sysconf(_SC_NPROCESSORS_ONLN));
    return buf;
}

void printMachine(const char *what, const QString &folder)
{
    std::printf("%s: %s; database on %s\n", what, machineLoad().c_str(), diskKind(folder).c_str());
    std::fflush(stdout);
}

Spread spreadOf(std::vector<double> v)
{
    Spread s;
    s.count = v.size();
    // Without samples the figures stay zero; further down n - 1 would wrap round and front() would
    // be undefined.
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    // Nearest rank, with no interpolation: 5 samples give ceil(4.5) - 1 = 4, the last one, and a
    // single sample gives index 0.
    s.p90 = v[std::min(n - 1, size_t(std::ceil(0.9 * double(n))) - 1)];
    s.low = v.front();
    s.high = v.back();
    return s;
}

void requireWork(bool done, const char *bench, const QString &what)
{
    if (done)
        return;
    std::printf("%s: THE RUN DID NOT DO ITS WORK: %s\n", bench, qPrintable(what));
    std::fflush(stdout);
    std::exit(1);
}

bool smallestSize()
{
    return qEnvironmentVariableIsSet("BR_BENCH_SMALLEST");
}

int sized(int full, int smallest)
{
    return smallestSize() ? smallest : full;
}

double processCpuSeconds()
{
    timespec t{};
    // Counts the time of all the process's threads, so it can run faster than the clock on the
    // wall.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace br::bench
