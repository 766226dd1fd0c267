#pragma once

#include "print/EscPos.h"

#include <QByteArray>
#include <QString>

namespace br {

class SerialPort;

// The fixed command texts of the pole display and the serial receipt printer,
// which share one port; the selector at the head of a transmission routes it.
namespace DeviceCommand {
inline const QByteArray DisplayLine1Cmd("\x1bQA", 3);
inline const QByteArray DisplayLine2Cmd("\x1bQB", 3);
inline const QByteArray DisplayInitCmd("\x0c\x1b@\x1b" "fN\x1b" "cA", 9);
inline const QByteArray SelectPrinterCmd("\x1b=\x01", 3);
inline const QByteArray SelectDisplayCmd("\x1b=\x02", 3);
inline const QByteArray CutPaperCmd("\x1bi\x00", 3);
inline const QByteArray OpenDrawerCmd("\x1bp\x00", 3);
} // namespace DeviceCommand

// Puts the command texts into the global state's members of the same names
// (one character a byte), where the receipt printing reads them.
void SetDeviceCommands();

// One 20-character line of the display from an already converted left and
// right text: the left text cut to leave room for the trimmed right text, a
// blank between them. A right text longer than 19 after trimming takes the
// whole line, cut to 20.
QByteArray displayLine(const QByteArray &left, const QByteArray &right);

// The port of the display and the serial printer (MSComm1 of the main window).
// Each operation below sets up or opens it and closes it again before it
// returns, also when it fails. Failures of the port, and a port number in
// Options that is empty or not a 16-bit number, pass to the caller.

// Sets the port up (Portsettings, Options.MetoDisplayCommPort) and, with the
// display switched on (Options.MetoDisplaySetup), initialises it and shows
// the greeting.
void InitDisplay();
// The set-up of InitDisplay alone: the line settings and the port number are
// given, the port is opened and closed again, nothing is written. For a sale
// whose lines reach the display without an InitDisplay before them.
void setUpDisplayPort();
// Sets the port up and, with the display switched on, sends the printer
// selector, a form feed and a blank.
void ResetDisplay();
// Shows two lines, each a left and a right text, on the port as the last set-up left it.
void ShowOnDisplay(const QString &line1Left, const QString &line1Right, const QString &line2Left,
                   const QString &line2Right);

// True when Options.MetoDisplaySetup holds True (Null and other values are off).
bool DisplaySwitchedOn();

} // namespace br
