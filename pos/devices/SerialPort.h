#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace br {

// A failure of a serial port: a port that does not exist, is held by another
// program, is configured wrongly or cannot be written. The numbers are those
// of the system's serial-port control, so callers can tell them apart.
class SerialPortError : public std::runtime_error
{
public:
    enum Number {
        InvalidPropertyValue = 380, // a settings text or port number that does not parse
        InvalidPortNumber = 8002,
        PortAlreadyOpen = 8005,
        DeviceNotOpen = 8012,       // the device could not be opened
        PortNotOpen = 8018,         // the operation needs an open port
        WriteFailed = 8020,
    };

    SerialPortError(int number, const QString &description);
    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// Line settings as the settings text gives them: "9600,N,8,1" is baud rate,
// parity (N, E, O, M or S), data bits (4 to 8) and stop bits (1, 1.5 or 2).
struct SerialLineSettings
{
    int baudRate = 9600;
    char parity = 'N';
    int dataBits = 8;
    int stopBitsTimesTen = 10; // 10, 15 or 20
};
// nullopt when the text is not of that form.
std::optional<SerialLineSettings> parseSerialSettings(const QString &text);

// One serial-port control: port number, line settings, open state, output of
// bytes. Every failure is a SerialPortError.
class SerialPort
{
public:
    virtual ~SerialPort() = default;

    // The port number (1 for the first port); not while the port is open.
    virtual void setCommPort(int number) = 0;
    virtual int commPort() const = 0;
    // The line-settings text; applied at once when the port is open. A text
    // that does not parse leaves the settings as they were.
    virtual void setSettings(const QString &settings) = 0;
    virtual QString settings() const = 0;

    virtual bool portOpen() const = 0;
    // Opening an open port is an error; closing a closed one does nothing.
    virtual void setPortOpen(bool open) = 0;

    // Writes the bytes as one transmission; returns when they have left.
    virtual void output(const QByteArray &bytes) = 0;

protected:
    SerialPort() = default;
};

// The device of port number N: the environment variable BRASTELPOS_COM<N>
// when it is set (BRASTELPOS_COM1=/dev/ttyUSB0), else /dev/ttyS<N-1>.
QString serialDevicePath(int portNumber);

// A port on a real device through Qt Serial Port.
std::unique_ptr<SerialPort> makeQtSerialPort();

// A port that keeps what it is told, for tests of the code that drives it.
class MemorySerialPort : public SerialPort
{
public:
    struct Event
    {
        enum Kind { Settings, Port, Open, Close, Output } kind;
        QString text;      // the settings text or the port number
        QByteArray bytes;  // what an output wrote
        QDateTime at;      // the program's clock at the time
    };

    void setCommPort(int number) override;
    int commPort() const override { return m_port; }
    void setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    bool portOpen() const override { return m_open; }
    void setPortOpen(bool open) override;
    void output(const QByteArray &bytes) override;

    const std::vector<Event> &events() const { return m_events; }
    // The outputs in order.
    std::vector<QByteArray> transmissions() const;
    void clearEvents() { m_events.clear(); }

    // Port numbers that do not exist: opening them fails as a missing device does.
    std::function<bool(int)> portExists = [](int number) { return number >= 1; };

private:
    int m_port = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    bool m_open = false;
    std::vector<Event> m_events;
};

// The serial-port controls of the main window: 1 drives the customer display
// and the serial receipt printer, 2 a cash drawer on a port of its own, 3 is
// released for the card terminal. Each is a Qt port made on first use.
SerialPort &MSComm(int control);
// Puts another port in the place of one (tests); returns the one it replaces.
std::unique_ptr<SerialPort> replaceMSComm(int control, std::unique_ptr<SerialPort> port);

} // namespace br
