/*
 * Drives serial ports for the three port controls of the main window, with one port class on a
 * real device and one that only records. A caller gets its port from MSComm, gives it a number and
 * line settings, opens it and sends bytes with output. The settings text is parsed when it is set,
 * and the parsed form goes to the device on opening, or at once if the port is already open. Both
 * classes refuse wrong calls with the same error numbers, so code run against the recording port
 * meets the same rules of order. The three slots are shared by the whole program.
 */
#include "devices/SerialPort.h"

#include "base/Clock.h"

#include <QSerialPort>
#include <QStringList>

#include <array>

namespace br {

// what() carries number and description together, such as "8018 - Porten er ikke åpen.", while the
// two members keep them apart for callers that branch on the number.
SerialPortError::SerialPortError(int number, const QString &description)
    : std::runtime_error(QStringLiteral("%1 - %2").arg(number).arg(description).toStdString()),
      m_number(number),
      m_description(description)
{
}

// Blanks around a part and lower case in the parity are accepted: " 9600, e,7,2" gives 9600 baud,
// parity 'E', 7 data bits and stopBitsTimesTen 20. One bad part rejects the whole text, so no
// half-filled settings get out.
std::optional<SerialLineSettings> parseSerialSettings(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    SerialLineSettings s;
    bool ok = false;
    s.baudRate = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baudRate <= 0)
        return std::nullopt;
    const QString parity = parts[1].trimmed().toUpper();
    // The length is tested first because contains() looks for a substring: an empty text or "NE"
    // would otherwise pass.
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
        return std::nullopt;
    s.parity = parity.at(0).toLatin1();
    s.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 4 || s.dataBits > 8)
        return std::nullopt;
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBitsTimesTen = 10;
    else if (stop == QLatin1String("1.5") || stop == QLatin1String("1,5"))
        s.stopBitsTimesTen = 15;
    else if (stop == QLatin1String("2"))
        s.stopBitsTimesTen = 20;
    else
        return std::nullopt;
    return s;
}

// The variable is read on every call, so a change to it counts from the next opening. Without it
// port 3 becomes /dev/ttyS2, as the device names count from 0.
QString serialDevicePath(int portNumber)
{
    const QByteArray set = qgetenv(QStringLiteral("BRASTELPOS_COM%1").arg(portNumber).toLatin1().constData());
    if (!set.isEmpty())
        return QString::fromLocal8Bit(set);
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

namespace {

SerialPortError badSettings(const QString &settings)
{
    return SerialPortError(SerialPortError::InvalidPropertyValue,
                           QStringLiteral("Ugyldige portinnstillinger: '%1'.").arg(settings));
}

// Both port classes check here before they store a number; 0 would otherwise lead to the device
// name /dev/ttyS-1.
void checkPortNumber(int number)
{
    if (number < 1)
        throw SerialPortError(SerialPortError::InvalidPortNumber, QStringLiteral("Ugyldig portnummer: %1.").arg(number));
}

// Number and settings are kept here while the port is closed and reach the device in setPortOpen.
// m_settings and m_line are two forms of the same settings and must change together; their initial
// values agree.
class QtSerialPort final : public SerialPort
{
public:
    void setCommPort(int number) override
    {
        if (m_port.isOpen())
            throw SerialPortError(SerialPortError::PortAlreadyOpen, QStringLiteral("Porten er allerede åpen."));
        checkPortNumber(number);
        m_number = number;
    }
    int commPort() const override { return m_number; }

    void setSettings(const QString &settings) override
    {
        const auto parsed = parseSerialSettings(settings);
        if (!parsed)
            throw badSettings(settings);
        // The device gets the settings before they are stored, so when it refuses them the
        // exception leaves m_settings and m_line at their former values.
        if (m_port.isOpen())
            apply(*parsed, settings);
        m_settings = settings;
        m_line = *parsed;
    }
    QString settings() const override { return m_settings; }

    bool portOpen() const override { return m_port.isOpen(); }

    void setPortOpen(bool open) override
    {
        if (!open) {
            if (m_port.isOpen())
                m_port.close();
            return;
        }
        if (m_port.isOpen())
            throw SerialPortError(SerialPortError::PortAlreadyOpen, QStringLiteral("Porten er allerede åpen."));
        const QString device = serialDevicePath(m_number);
        m_port.setPortName(device);
        if (!m_port.open(QIODevice::ReadWrite)) {
            const QString reason = m_port.errorString();
            throw SerialPortError(SerialPortError::DeviceNotOpen,
                                  QStringLiteral("Kan ikke åpne port %1 (%2): %3").arg(m_number).arg(device, reason));
        }
        // The line is set up on the open port. If that fails the port is closed again before the
        // error goes on, so portOpen() tells false and a later attempt is not refused with
        // PortAlreadyOpen.
        try {
            apply(m_line, m_settings);
        } catch (...) {
            m_port.close();
            throw;
        }
    }

    void output(const QByteArray &bytes) override
    {
        if (!m_port.isOpen())
            throw SerialPortError(SerialPortError::PortNotOpen, QStringLiteral("Porten er ikke åpen."));
        if (m_port.write(bytes) != bytes.size())
            throw writeFailed();
        // write() only puts the bytes in a buffer; waiting here sends them without an event loop.
        // The timeout holds for each wait and not for the whole output, so a long text may take
        // more than 5000 ms as long as some bytes leave within each wait.
        while (m_port.bytesToWrite() > 0) {
            if (!m_port.waitForBytesWritten(WriteTimeoutMs))
                throw writeFailed();
        }
    }

private:
    static constexpr int WriteTimeoutMs = 5000;

    SerialPortError writeFailed() const
    {
        return SerialPortError(SerialPortError::WriteFailed,
                               QStringLiteral("Kan ikke skrive til port %1: %2").arg(m_number).arg(m_port.errorString()));
    }

    // Needs an open port in both uses. The text serves only the error message; the values come
    // from the parsed settings.
    void apply(const SerialLineSettings &s, const QString &text)
    {
        QSerialPort::Parity parity = QSerialPort::NoParity;
        switch (s.parity) {
        case 'E': parity = QSerialPort::EvenParity; break;
        case 'O': parity = QSerialPort::OddParity; break;
        case 'M': parity = QSerialPort::MarkParity; break;
        case 'S': parity = QSerialPort::SpaceParity; break;
        default: break;
        }
        const QSerialPort::StopBits stop = s.stopBitsTimesTen == 20   ? QSerialPort::TwoStop
                                           : s.stopBitsTimesTen == 15 ? QSerialPort::OneAndHalfStop
                                                                      : QSerialPort::OneStop;
        // The cast works because the enumerators of QSerialPort::DataBits have the number of bits
        // as their value (Data8 is 8). The chain stops at the first setting the port refuses.
        const bool ok = m_port.setBaudRate(s.baudRate) && m_port.setParity(parity)
                        && m_port.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits))
                        && m_port.setStopBits(stop) && m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!ok)
            throw badSettings(text);
    }

    QSerialPort m_port;
    int m_number = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    SerialLineSettings m_line;
};

// Being static inside the function, the array is made at the first call, whatever the order in
// which other files set up their globals. The slots start out empty.
std::array<std::unique_ptr<SerialPort>, 3> &mainPorts()
{
    static std::array<std::unique_ptr<SerialPort>, 3> ports;
    return ports;
}

// Maps control 1 to 3 onto index 0 to 2. It returns the owning pointer by reference so that
// callers can fill or exchange the slot itself.
std::unique_ptr<SerialPort> &mainPort(int control)
{
    if (control < 1 || control > 3)
        throw SerialPortError(SerialPortError::InvalidPortNumber,
                              QStringLiteral("Hovedvinduet har ingen port %1.").arg(control));
    return mainPorts()[control - 1];
}

} // namespace

std::unique_ptr<SerialPort> makeQtSerialPort()
{
    return std::make_unique<QtSerialPort>();
}

// As in the other methods of this class, the event is recorded only after the checks, so a refused
// call leaves neither a changed state nor an event.
void MemorySerialPort::setCommPort(int number)
{
    if (m_open)
        throw SerialPortError(SerialPortError::PortAlreadyOpen, QStringLiteral("Porten er allerede åpen."));
    checkPortNumber(number);
    m_port = number;
    m_events.push_back({Event::Port, QString::number(number), {}, clock().now()});
}

void MemorySerialPort::setSettings(const QString &settings)
{
    if (!parseSerialSettings(settings))
        throw badSettings(settings);
    m_settings = settings;
    m_events.push_back({Event::Settings, settings, {}, clock().now()});
}

void MemorySerialPort::setPortOpen(bool open)
{
    if (!open) {
        if (m_open) {
            m_open = false;
            m_events.push_back({Event::Close, {}, {}, clock().now()});
        }
        return;
    }
    if (m_open)
        throw SerialPortError(SerialPortError::PortAlreadyOpen, QStringLiteral("Porten er allerede åpen."));
    // An empty portExists function counts as no device at all, which also avoids calling it.
    if (!portExists || !portExists(m_port))
        throw SerialPortError(SerialPortError::DeviceNotOpen, QStringLiteral("Kan ikke åpne port %1.").arg(m_port));
    m_open = true;
    m_events.push_back({Event::Open, {}, {}, clock().now()});
}

void MemorySerialPort::output(const QByteArray &bytes)
{
    if (!m_open)
        throw SerialPortError(SerialPortError::PortNotOpen, QStringLiteral("Porten er ikke åpen."));
    m_events.push_back({Event::Output, {}, bytes, clock().now()});
}

// Each output stays an element of its own: two outputs of 3 bytes give two arrays, not one of 6.
std::vector<QByteArray> MemorySerialPort::transmissions() const
{
    std::vector<QByteArray> out;
    for (const Event &e : m_events) {
        if (e.kind == Event::Output)
            out.push_back(e.bytes);
    }
    return out;
}

// The slot keeps ownership. The reference holds only as long as that port object lives, so it
// should not be kept across a replaceMSComm for the same control.
SerialPort &MSComm(int control)
{
    std::unique_ptr<SerialPort> &port = mainPort(control);
    if (!port)
        port = makeQtSerialPort();
    return *port;
}

// The result is null when the control had not been used yet. Passing null empties the slot, and
// the next MSComm call then makes a Qt port.
std::unique_ptr<SerialPort> replaceMSComm(int control, std::unique_ptr<SerialPort> port)
{
    std::unique_ptr<SerialPort> &slot = mainPort(control);
    std::unique_ptr<SerialPort> previous = std::move(slot);
    slot = std::move(port);
    return previous;
}

} // namespace br
