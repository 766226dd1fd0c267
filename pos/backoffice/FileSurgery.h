#pragma once

#include <QString>

#include <functional>

namespace br {

// The frame of the back office's work on the database file as a whole
// (backup, restore, repair, clean-up, index rebuild).

// Closes every connection this program has on the database file: the
// search dialogs' and other windows' own (with their windows), then the
// shared cursors and connections. A cursor or connection that is already
// closed is passed over. An earlier connection of this program would keep
// the file from being taken for the work.
void closeEveryConnection();

// Closes the connections of this program on the database file but the
// shared one (which the repair closes itself), with their windows.
void closeSecondConnections();

// How the work on the file went.
struct FileWorkOutcome
{
    enum class Kind {
        Done,
        InUse,  // another program has the file open: nothing was changed
        Failed, // the work raised: number and description say why
    };
    Kind kind = Kind::Done;
    int number = 0;
    QString description;

    bool done() const { return kind == Kind::Done; }
};

// Closes every connection, takes the database file for this program alone
// (ExclusiveFileUse) and runs `work` while it holds it; the file is let go
// before it returns. Connections that `work` opens must be closed by it
// before it returns: opened inside the hold, they take no lock of their own.
// The shared connections stay closed: reopenEveryConnection opens them.
FileWorkOutcome workOnDatabaseFile(const std::function<void()> &work);

// Opens the shared connections and cursors again, the open sale's row kept;
// connections still open are closed first. When the database cannot be
// opened, the error is shown with Retry (open it again) and Cancel (the
// program ends).
void reopenEveryConnection();

// "<number> - <description>" of a failure.
QString failureText(const FileWorkOutcome &outcome);

} // namespace br
