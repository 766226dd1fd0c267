#pragma once

#include "print/EscPos.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace br {

// One line of a text print job, in the font that was current when it was printed.
struct PrintedLine
{
    QString text;
    QString fontName;
    double x = 0; // twips from the left edge
};

// The program's current printer for text printing: a device name, a font
// name, a print position and an open job between calls. Lines collect in
// the job until EndDoc sends it to the print system.
//
// A raw queue (a receipt printer) gets the job as ESC/POS bytes: the lines in
// the Nordic code page, the receipt-printer driver's device fonts ("FontA11",
// "FontB11", "FontA12" ...) as font and size commands, and the letters of the
// device font "control" as commands of their own (A opens the cash drawer, P
// cuts the paper). Any other queue gets the lines as a PDF page.
class TextPrinter
{
public:
    // Empty until a printer is made current; then the queue's name.
    QString DeviceName() const { return m_device; }
    // Makes the queue current. Lines of an open job go out on the printer
    // they were printed on first.
    void setCurrent(const QString &deviceName);

    QString FontName() const { return m_font; }
    void setFontName(const QString &name) { m_font = name; }
    // Print position in twips.
    double CurrentX = 0;
    double CurrentY = 0;

    // Adds one line to the job (opening one when none is open) at CurrentX;
    // afterwards CurrentX is 0 and CurrentY one line further down.
    void Print(const QString &line);
    // Sends the open job to the current printer (the print system's default
    // printer while none has been made current). A failure (no printer at
    // all, a queue that refuses the job) is a PrintError, and the job is
    // dropped either way.
    void EndDoc();
    bool jobOpen() const { return !m_lines.empty(); }

private:
    QString m_device;
    QString m_font = QStringLiteral("Arial");
    std::vector<PrintedLine> m_lines;
};

// The program's one current printer (Printer in the system's words).
TextPrinter &Printer();
// Forgets the current printer and its job (tests).
void resetPrinter();

// The installed printers' names in the print system's order.
QStringList Printers();

// The ESC/POS bytes of a text job, as a raw queue receives them.
QByteArray escPosDocument(const std::vector<PrintedLine> &lines);
// A text job laid out as PDF pages (A4), for queues that are not raw; a
// control character in a line is drawn as a blank. Needs a QGuiApplication
// (fonts); a PrintError without one.
QByteArray textPdfDocument(const std::vector<PrintedLine> &lines);

} // namespace br
