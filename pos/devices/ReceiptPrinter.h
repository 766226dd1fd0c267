#pragma once

#include <QByteArray>
#include <QString>

namespace br {

// The device operations receipts are printed with: the serial receipt
// printer behind the customer display's port (MSComm1), a cash drawer on a
// port of its own (MSComm2), and the receipt printer of the print system
// driven as a text printer through the current printer. Failures of a port
// or a printer pass to the caller.

// Receipt lines with a left and a right part: the left part padded to 40
// columns and cut to leave room for the trimmed right part, a blank, the
// right part (42 columns with a right part, 41 without). A right part of more
// than 41 characters takes the line alone, after the blank. The line is laid
// out in the characters the printer prints (PrintedText), so its width on
// paper is its length whatever marks, invisible or control characters the
// texts held.
QString leftRightLine(const QString &left, const QString &right);

// Serial receipt printer. Each line is a transmission of its own: the printer
// selector, LF, the line in the Nordic code page. The port is opened when it
// is closed (with the port number and settings the display's set-up gave it)
// and stays open; with Options.MetoPrinterSetup off nothing is written.
// Text never reaches the printer as a command: a control character in it
// prints as a blank.
void PrintSerialLine(const QString &text); // padded to 40
// A device command (the cut, the drawer, emphasis) as a line of its own,
// padded with blanks to 40 like a text line.
void PrintSerialCommand(const QByteArray &command);
void PrintSerialLeftRight(const QString &left, const QString &second, const QString &right, const QString &fourth);
// Sends the printer selector, the text and LF to the cash drawer's own port
// (number Options.Long2, line settings Portsettings), opened and closed for it;
// nothing at all when that port is the printer's.
void SendSerialLine(const QString &text);
// The same with a device command (the drawer's) in place of the text.
void SendSerialCommand(const QByteArray &command);
// Cuts the paper, resets the printer and closes the port.
void ResetSerialPrinter();

// The receipt printer of the print system.
// Makes the last printer whose name begins with "EPSON TM" current (any
// case; "_" or "-" stand for the blank, which queue names cannot hold) and
// selects the font "FontB11".
void SetEpsonFont();
// A left-right line, as PrintSerialLeftRight lays it out.
void PrintLines(const QString &left, const QString &second, const QString &right, const QString &fourth);
void PrintLine(const QString &text);
// Each a job of its own through the device font "control"; the font before
// them is current again afterwards.
void OpenCashDrawer();
void CutPaper();
void EndPrint();

// The trimmed text with n = (width - length) / 2 + 1 blanks on each side,
// the text and its length being what the printer prints (PrintedText); a
// text longer than width + 3 has no count of blanks and is an error.
QString CenterText(const QString &text, int width);

// The columns a receipt centres its head and foot texts on (Options.TopText1
// to TopText4, TotalText1 to TotalText7), a blank beside them making its
// 42-column lines: the longest such text that prints, centred, on every
// receipt.
inline constexpr int ReceiptTextWidth = 40;

// True when the Boolean column of the Options row holds True (Null is off).
bool optionIsTrue(const QString &column);

} // namespace br
