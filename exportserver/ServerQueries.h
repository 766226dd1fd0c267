#pragma once

#include <QString>

#include <array>

namespace br {

// One of the export server's four exports: its box and label on the window,
// the query file that replaces its built-in query, and the setting that
// names its data file.
struct ServerQuery
{
    QString label;       // bold, above the box
    QString queryFile;   // in the program folder, found without regard to case
    QString missingName; // as the message about a missing file names it
    QString settingKey;  // section General of BRPServer.ini
    QString builtIn;     // ends with CR LF
};

// Products, price matrix, customers and salespeople, in the order they are
// read and exported.
const std::array<ServerQuery, 4> &serverQueries();

} // namespace br
