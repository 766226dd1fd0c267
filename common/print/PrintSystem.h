#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <stdexcept>
#include <vector>

namespace br {

// A failure of the print system: no printer of that name, a queue that
// refuses the job, a server that cannot be reached.
class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString &description);
    QString description() const { return m_description; }

private:
    QString m_description;
};

// What a job's bytes are: raw bytes the queue passes to the device unchanged
// (ESC/POS for a receipt printer), or a PDF document the queue converts for
// its printer.
enum class DocumentFormat { Raw, Pdf };

// The installed printers and their jobs (CUPS in the program).
class PrintSystem
{
public:
    virtual ~PrintSystem() = default;

    // The queue names in the print system's order.
    virtual QStringList printerNames() = 0;
    // The print system's default printer, empty when it has none.
    virtual QString defaultPrinter() = 0;
    // True for a raw queue: it takes the device's own bytes (a receipt
    // printer). Other queues take PDF.
    virtual bool isRawQueue(const QString &printer) = 0;
    // Where a queue sends its jobs (its device URI) and its driver (make and
    // model); empty where the print system does not say.
    struct QueueDetails
    {
        QString deviceUri;
        QString makeAndModel;
    };
    virtual QueueDetails queueDetails(const QString &printer) = 0;
    // Sends one job to the queue and returns when the queue has it.
    virtual void submit(const QString &printer, const QString &title, const QByteArray &document,
                        DocumentFormat format, int copies) = 0;

protected:
    PrintSystem() = default;
};

// The print server of the system's CUPS client settings, or the one named
// (a socket path or host:port).
std::unique_ptr<PrintSystem> makeCupsPrintSystem(const QString &server = QString());

// A print system that keeps the jobs it is given, for tests of the code above it.
class RecordingPrintSystem : public PrintSystem
{
public:
    struct Printer
    {
        Printer(QString name, bool raw = true, QString deviceUri = {}, QString makeAndModel = {})
            : name(std::move(name)), raw(raw), deviceUri(std::move(deviceUri)), makeAndModel(std::move(makeAndModel))
        {
        }
        QString name;
        bool raw;
        QString deviceUri;
        QString makeAndModel;
    };
    struct Job
    {
        QString printer;
        QString title;
        QByteArray document;
        DocumentFormat format;
        int copies;
    };

    std::vector<Printer> printers;
    QString defaultName;
    std::vector<Job> jobs;
    // Submitting fails for these queues, as a stopped queue does.
    QStringList refusing;

    QStringList printerNames() override;
    QString defaultPrinter() override { return defaultName; }
    bool isRawQueue(const QString &printer) override;
    QueueDetails queueDetails(const QString &printer) override;
    void submit(const QString &printer, const QString &title, const QByteArray &document, DocumentFormat format,
                int copies) override;
};

// The program's print system: CUPS unless another is put in its place.
PrintSystem &printSystem();
// Puts another in its place (tests); returns the one it replaces.
std::unique_ptr<PrintSystem> replacePrintSystem(std::unique_ptr<PrintSystem> system);

} // namespace br
