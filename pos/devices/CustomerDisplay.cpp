/*
 * Lays out 20-character lines and sends them to a display that shares a serial port with a
 * printer. InitDisplay, setUpDisplayPort and ResetDisplay configure the port from the global
 * settings through setUpPort, while ShowOnDisplay merely opens it, so one of the others must have
 * run before it. Each of the four holds a ClosePortAtEnd, which closes the port on return and on
 * exception. With the display switched off the port is still opened and closed, but no bytes are
 * written.
 */
#include "devices/CustomerDisplay.h"

#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "devices/SerialPort.h"
#include "base/Windows1252.h"

#include <limits>

namespace br {

namespace {

constexpr char FF = 12;
constexpr char LF = 10;
constexpr char CR = 13;
constexpr int LineWidth = 20;

SerialPort &displayPort()
{
    return MSComm(1);
}

// Closes the port when an operation ends, also on a failure.
class ClosePortAtEnd
{
public:
    explicit ClosePortAtEnd(SerialPort &port) : m_port(port) {}
    ~ClosePortAtEnd()
    {
        // A destructor is noexcept by default, so an exception leaving it would end the program;
        // it may also run while another exception is unwinding.
        try {
            if (m_port.portOpen())
                m_port.setPortOpen(false);
        } catch (...) {
            // The failure that ended the operation is the one to report.
        }
    }
    ClosePortAtEnd(const ClosePortAtEnd &) = delete;
    ClosePortAtEnd &operator=(const ClosePortAtEnd &) = delete;

private:
    SerialPort &m_port;
};

int displayPortNumber()
{
    const Value v = gs().rsOptions->value(QStringLiteral("MetoDisplayCommPort"));
    if (!v.isNumericType() && !(v.isText() && IsNumber(v)))
        throw SerialPortError(SerialPortError::InvalidPortNumber,
                              QStringLiteral("Kommunikasjonsport for display og skriver er ikke angitt."));
    const qint64 n = v.toInteger();
    // Checked on the 64-bit value, before the cast can cut it: 32767 passes, 70000 throws. Zero
    // and negative 16-bit numbers pass this check.
    if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
        throw SerialPortError(SerialPortError::InvalidPortNumber,
                              QStringLiteral("Ugyldig kommunikasjonsport for display og skriver: %1.").arg(n));
    return int(n);
}

void setUpPort(SerialPort &port)
{
    // Comes before the steps that can throw for the port, so the global command texts are filled
    // even when the set-up then fails.
    SetDeviceCommands();
    // The port is closed first, so the new settings and number go to a closed port. If the port
    // number throws, it stays closed. Blank Portsettings leave the port's present settings in
    // force.
    if (port.portOpen())
        port.setPortOpen(false);
    if (!gs().Portsettings.trimmed().isEmpty())
        port.setSettings(gs().Portsettings);
    port.setCommPort(displayPortNumber());
    if (!port.portOpen())
        port.setPortOpen(true);
}

QByteArray trimDisplayBlanks(const QByteArray &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == ' ')
        ++start;
    while (end > start && text.at(end - 1) == ' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace

void SetDeviceCommands()
{
    GlobalState &g = gs();
    g.DisplayInitCmd = QString::fromLatin1(DeviceCommand::DisplayInitCmd);
    g.DisplayLine1Cmd = QString::fromLatin1(DeviceCommand::DisplayLine1Cmd);
    g.DisplayLine2Cmd = QString::fromLatin1(DeviceCommand::DisplayLine2Cmd);
    g.SelectPrinterCmd = QString::fromLatin1(DeviceCommand::SelectPrinterCmd);
    g.SelectDisplayCmd = QString::fromLatin1(DeviceCommand::SelectDisplayCmd);
    g.CutPaperCmd = QString::fromLatin1(DeviceCommand::CutPaperCmd);
    g.OpenDrawerCmd = QString::fromLatin1(DeviceCommand::OpenDrawerCmd);
}

QByteArray displayLine(const QByteArray &left, const QByteArray &right)
{
    const QByteArray r = trimDisplayBlanks(right);
    if (r.size() > LineWidth - 1)
        return r.left(LineWidth);
    QByteArray l = left;
    if (l.size() < LineWidth)
        l.append(LineWidth - l.size(), ' ');
    // With "Kaffe" and "25,00" the left text is padded to 20, cut to 20 - 1 - 5 = 14, then a blank
    // and the 5 characters follow: 20 in all. An empty right text leaves 19 columns for the left
    // one.
    return l.left(LineWidth - 1 - r.size()) + ' ' + r;
}

bool DisplaySwitchedOn()
{
    const Value v = gs().rsOptions->value(QStringLiteral("MetoDisplaySetup"));
    return !v.isNull() && !v.isEmpty() && v.isNumericType() && v.toDouble() == -1.0;
}

void InitDisplay()
{
    SerialPort &port = displayPort();
    ClosePortAtEnd closer(port);
    setUpPort(port);
    if (DisplaySwitchedOn()) {
        port.output(DeviceCommand::SelectDisplayCmd + DeviceCommand::DisplayInitCmd + LF);
        port.output(DeviceCommand::SelectDisplayCmd + QByteArray("BrastelPOS") + LF);
    }
    // The port is still open during the pause; closer closes it when the function returns.
    Pause(0.01);
}

void setUpDisplayPort()
{
    SerialPort &port = displayPort();
    ClosePortAtEnd closer(port);
    setUpPort(port);
}

void ResetDisplay()
{
    SerialPort &port = displayPort();
    ClosePortAtEnd closer(port);
    setUpPort(port);
    if (DisplaySwitchedOn())
        port.output(DeviceCommand::SelectPrinterCmd + FF + ' ');
    Pause(0.01);
}

void ShowOnDisplay(const QString &line1Left, const QString &line1Right, const QString &line2Left,
                   const QString &line2Right)
{
    // Converted before the layout, because displayLine counts bytes as columns.
    const QByteArray line1 = displayLine(ConvertNordicChars(line1Left), ConvertNordicChars(line1Right));
    const QByteArray line2 = displayLine(ConvertNordicChars(line2Left), ConvertNordicChars(line2Right));

    SerialPort &port = displayPort();
    ClosePortAtEnd closer(port);
    if (!port.portOpen())
        port.setPortOpen(true);
    if (DisplaySwitchedOn() && port.portOpen()) {
        // Both lines go out in one transmission, so a single selector at its head covers them.
        port.output(DeviceCommand::SelectDisplayCmd + DeviceCommand::DisplayLine1Cmd + line1 + CR
                    + DeviceCommand::DisplayLine2Cmd + line2 + CR);
    }
    Pause(0.1);
}

} // namespace br
