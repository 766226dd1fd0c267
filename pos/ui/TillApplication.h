#pragma once

#include <QApplication>

#include <functional>

namespace br {

// The till's application object. A failure that escapes a window's handler
// is shown with its number and text and ends the program, instead of
// unwinding through Qt's event loop.
class TillApplication : public QApplication
{
public:
    TillApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs one event delivery; a failure that escapes it ends the program.
bool deliverOrEnd(const std::function<bool()> &deliver);

} // namespace br
