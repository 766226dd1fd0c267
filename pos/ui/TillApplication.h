#pragma once

#include <QApplication>

#include <functional>

namespace br {

// The till's application object. A failure that escapes a window's handler
// is shown with its number and text and ends the program, instead of
// unwinding through Qt's event loop; a database that stayed busy (3218,
// after the operator gave up trying again) is shown and the till goes on.
class TillApplication : public QApplication
{
public:
    TillApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs one event delivery; a failure that escapes it ends the program, but
// for a busy database, which is shown.
bool deliverOrEnd(const std::function<bool()> &deliver);

} // namespace br
