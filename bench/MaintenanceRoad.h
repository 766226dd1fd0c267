// The System menu's work on the database file (backup, restore, repair,
// index rebuild, clean-up) on a till of its own, beside the same file steps
// done with raw SQLite.
#pragma once

#include <QString>

#include <memory>

struct sqlite3;

namespace br::bench {

struct MaintenanceTimes
{
    double wall = 0; // seconds
    double cpu = 0;
};

class MaintenanceRoad
{
public:
    enum class Kind { Backup, Restore, Repair, Rebuild, CleanUp };

    // Copies the bench's database (its products and price rules) into
    // `folder`/maintenance and gives it `sales` sales of 20 lines, spread
    // evenly over 2023 and 2024; the clean-up deletes 2023's half.
    MaintenanceRoad(sqlite3 *source, const QString &folder, int sales);
    ~MaintenanceRoad();
    MaintenanceRoad(const MaintenanceRoad &) = delete;
    MaintenanceRoad &operator=(const MaintenanceRoad &) = delete;

    // The menu's handler, as the operator waits for it (close, work, reopen).
    MaintenanceTimes layer(Kind kind);
    // The same file steps on raw SQLite handles, the till closed meanwhile
    // (untimed): copies through SQLite's backup, the integrity check, VACUUM
    // INTO, index drops and creates, the deletes, each file synced and
    // renamed into place.
    MaintenanceTimes raw(Kind kind);
    // Beside the backup: the raw copy without the check.
    MaintenanceTimes rawCopyOnly();
    // The growth of the peak resident set over the clean-ups so far (kB).
    long cleanUpMemoryGrowth() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace br::bench
