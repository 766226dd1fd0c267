#include "devices/ReceiptPrinter.h"

#include "devices/CustomerDisplay.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "devices/Printer.h"
#include "devices/SerialPort.h"
#include "print/EscPos.h"

#include <limits>
#include <stdexcept>

namespace br {

namespace {

constexpr char PrinterLF = 10;
constexpr int PlainWidth = 40;

SerialPort &printerPort()
{
    return MSComm(1);
}

void openWhenClosed(SerialPort &port)
{
    if (!port.portOpen())
        port.setPortOpen(true);
}

int portNumberOption(const QString &column)
{
    const Value v = gs().rsOptions->value(column);
    if (!v.isNumericType() && !(v.isText() && IsNumber(v)))
        throw SerialPortError(SerialPortError::InvalidPortNumber,
                              QStringLiteral("Kommunikasjonsport for skuffen er ikke angitt."));
    const qint64 n = v.toInteger();
    if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
        throw SerialPortError(SerialPortError::InvalidPortNumber,
                              QStringLiteral("Ugyldig kommunikasjonsport for skuffen: %1.").arg(n));
    return int(n);
}

bool drawerOnPrinterPort()
{
    const Value drawer = gs().rsOptions->value(QStringLiteral("Long2"));
    const Value printer = gs().rsOptions->value(QStringLiteral("MetoDisplayCommPort"));
    if (drawer.isNull() || printer.isNull())
        return false;
    return drawer.toDouble() == printer.toDouble();
}

void moveAfterLine()
{
    Printer().CurrentY += 6;
    Printer().CurrentX = 30;
}

// Prints one letter of the device font "control" as a job of its own.
void controlLetter(const QString &letter)
{
    TextPrinter &p = Printer();
    const QString font = p.FontName();
    p.setFontName(QStringLiteral("control"));
    p.Print(letter);
    try {
        p.EndDoc();
    } catch (...) {
        p.setFontName(font);
        throw;
    }
    p.setFontName(font);
}

} // namespace

bool optionIsTrue(const QString &column)
{
    const Value v = gs().rsOptions->value(column);
    return v.isNumericType() && v.toDouble() == -1.0;
}

namespace {

// The text without its leading and trailing blanks.
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

void writePrinterLine(const QByteArray &line)
{
    SerialPort &port = printerPort();
    openWhenClosed(port);
    if (optionIsTrue(QStringLiteral("MetoPrinterSetup")))
        port.output(DeviceCommand::SelectPrinterCmd + PrinterLF + line);
}

QByteArray paddedToPlainWidth(QByteArray line)
{
    if (line.size() < PlainWidth)
        line.append(PlainWidth - line.size(), ' ');
    return line;
}

} // namespace

QString leftRightLine(const QString &left, const QString &right)
{
    // Laid out on what the printer prints, so that marks, invisible
    // characters and characters the code page lacks move no column.
    const QString r = trimBlanks(PrintedText(right));
    const qsizetype leftWidth = std::max<qsizetype>(0, 41 - r.size());
    return PrintedText(left).leftJustified(PlainWidth).left(leftWidth) + QLatin1Char(' ') + r;
}

void PrintSerialLine(const QString &text)
{
    writePrinterLine(paddedToPlainWidth(ConvertNordicChars(text)));
}

void PrintSerialCommand(const QByteArray &command)
{
    writePrinterLine(paddedToPlainWidth(command));
}

void PrintSerialLeftRight(const QString &left, const QString &second, const QString &right, const QString &fourth)
{
    (void)second;
    (void)fourth;
    // The line is in printed characters already: one byte each.
    writePrinterLine(ConvertNordicChars(leftRightLine(left, right)));
}

namespace {

void sendToDrawerPort(const QByteArray &bytes)
{
    if (drawerOnPrinterPort())
        return;
    SerialPort &port = MSComm(2);
    if (port.portOpen())
        port.setPortOpen(false);
    if (!gs().Portsettings.trimmed().isEmpty())
        port.setSettings(gs().Portsettings);
    port.setCommPort(portNumberOption(QStringLiteral("Long2")));
    openWhenClosed(port);
    try {
        Pause(0.01);
        port.output(DeviceCommand::SelectPrinterCmd + bytes + PrinterLF);
        Pause(0.01);
    } catch (...) {
        port.setPortOpen(false);
        throw;
    }
    if (port.portOpen())
        port.setPortOpen(false);
}

} // namespace

void SendSerialLine(const QString &text)
{
    sendToDrawerPort(ConvertNordicChars(text));
}

void SendSerialCommand(const QByteArray &command)
{
    sendToDrawerPort(command);
}

void ResetSerialPrinter()
{
    SerialPort &port = printerPort();
    openWhenClosed(port);
    try {
        if (optionIsTrue(QStringLiteral("MetoPrinterSetup"))) {
            port.output(DeviceCommand::SelectPrinterCmd + PrinterLF + DeviceCommand::CutPaperCmd + '\0');
            port.output(DeviceCommand::SelectPrinterCmd + QByteArray("\x1b@", 2));
        }
        Pause(0.01);
    } catch (...) {
        port.setPortOpen(false);
        throw;
    }
    if (port.portOpen())
        port.setPortOpen(false);
    Pause(0.01);
}

void SetEpsonFont()
{
    // The receipt printer chosen in the settings is this till's own: with
    // several tills on one print server, the first Epson queue found may be
    // another till's. Only where none is chosen is an Epson TM queue looked
    // for. A chosen printer that is missing was told at start, and is not
    // replaced by a guess.
    const QString chosen = gs().rsOptions ? gs().rsOptions->value(QStringLiteral("ReceiptPrinterName")).toText() : QString();
    if (chosen.size() >= 2) {
        if (Printers().contains(chosen))
            Printer().setCurrent(chosen);
        Printer().setFontName(QStringLiteral("FontB11"));
        return;
    }
    for (const QString &name : Printers()) {
        // A CUPS queue name holds no blank: "EPSON_TM_T88" and "EPSON-TM-T88" stand for "EPSON TM T88".
        QString head = name.left(8).toUpper();
        head.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
        if (head == QLatin1String("EPSON TM"))
            Printer().setCurrent(name);
    }
    Printer().setFontName(QStringLiteral("FontB11"));
}

void PrintLines(const QString &left, const QString &second, const QString &right, const QString &fourth)
{
    (void)second;
    (void)fourth;
    Printer().Print(leftRightLine(left, right));
    moveAfterLine();
}

void PrintLine(const QString &text)
{
    Printer().Print(text);
    moveAfterLine();
}

void OpenCashDrawer()
{
    // The drawer's pulse is the device font's letter; no further printer
    // property is needed for it on a raw queue.
    controlLetter(QStringLiteral("A"));
}

void CutPaper()
{
    controlLetter(QStringLiteral("P"));
}

void EndPrint()
{
    Printer().EndDoc();
}

QString CenterText(const QString &text, int width)
{
    // Counted on what prints, like every receipt line.
    const QString t = trimBlanks(PrintedText(text));
    const int n = (width - int(t.size())) / 2 + 1;
    if (n < 0)
        throw std::out_of_range(QStringLiteral("Teksten '%1' er for lang til å sentreres på %2 tegn.")
                                    .arg(t)
                                    .arg(width)
                                    .toStdString());
    return QString(n, QLatin1Char(' ')) + t + QString(n, QLatin1Char(' '));
}

} // namespace br
