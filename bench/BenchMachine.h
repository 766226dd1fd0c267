// What every bench prints beside its figures: the machine's load, the disk
// under the database and the spread of a set of samples.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace br::bench {

// The disk under a folder: device, file system and whether the kernel calls
// it rotational, as "/dev/sda1 (ext4, rotational=0)".
std::string diskKind(const QString &folder);

// /proc/loadavg's three figures and the number of processors, as
// "load 0.52 0.61 0.70 on 8 CPUs".
std::string machineLoad();

// The CPU time this process has used so far, in seconds.
double processCpuSeconds();

// Prints one line: "<what>: <load>; database on <disk>".
void printMachine(const char *what, const QString &folder);

// The median, the 90th percentile and the lowest and highest of a set of
// samples (any unit).
struct Spread
{
    double median = 0;
    double p90 = 0;
    double low = 0;
    double high = 0;
    size_t count = 0;
};
Spread spreadOf(std::vector<double> samples);

// Ends the bench with 1 and "<bench>: THE RUN DID NOT DO ITS WORK: <what>"
// when `done` is false: a figure of a run that posted, found or made
// nothing is not a figure of the road.
void requireWork(bool done, const char *bench, const QString &what);

// The smallest size a bench runs at when BR_BENCH_SMALLEST is set (CI's
// check that every bench still measures): `smallest`, else `full`.
bool smallestSize();
int sized(int full, int smallest);

} // namespace br::bench
