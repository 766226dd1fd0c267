#pragma once

#include <QString>

#include <functional>

namespace br {

class DbConnection;

// What holds a connection beside the program's own (a search dialog, a grid,
// a preview): file work that needs the file alone closes the holder, which
// closes the connection with it. Forgotten when the connection closes.
void setHolderClose(DbConnection &connection, std::function<void()> close);

// Closes every connection of this process on the database file at `path`,
// but `keep`: one with a holder through the holder's close (its window goes
// with it), any other, or one its holder left open, directly. File work
// needs them all closed: an earlier connection of this process keeps
// ExclusiveFileUse from being taken.
void closeConnectionsOn(const QString &path, const DbConnection *keep = nullptr);

} // namespace br
