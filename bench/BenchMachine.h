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

} // namespace br::bench
