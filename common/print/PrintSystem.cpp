/*
 * Sends finished documents to print queues, either through CUPS or into a list in memory. One
 * current system serves the program: printSystem makes the CUPS one when none is set, and
 * replacePrintSystem swaps in another. The CUPS side keeps no queue list between calls; each query
 * selects the server, fetches the destinations anew and frees them on return. A print job is
 * created first, then given its single document and finished. An unknown or refusing queue is
 * reported as a PrintError with a Norwegian text for the user.
 */
#include "print/PrintSystem.h"

#include <cups/cups.h>

namespace br {

PrintError::PrintError(const QString &description)
    : std::runtime_error(description.toStdString()), m_description(description)
{
}

namespace {

// The destinations of the server, freed when the list goes out of scope.
class Destinations
{
public:
    // CUPS allocates the array and this object owns it, which is why copying is deleted: two
    // owners would free it twice.
    Destinations() { m_count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests); }
    ~Destinations() { cupsFreeDests(m_count, m_dests); }
    Destinations(const Destinations &) = delete;
    Destinations &operator=(const Destinations &) = delete;

    int count() const { return m_count; }
    const cups_dest_t &at(int i) const { return m_dests[i]; }
    const cups_dest_t *find(const QString &name) const
    {
        const QByteArray n = name.toUtf8();
        // The null instance asks for the queue itself, not a saved option set. The result points
        // into this list and is null when no queue has the name, so it must not outlive the list.
        return cupsGetDest(n.constData(), nullptr, m_count, m_dests);
    }

private:
    cups_dest_t *m_dests = nullptr;
    int m_count = 0;
};

QString lastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

class CupsPrintSystem final : public PrintSystem
{
public:
    explicit CupsPrintSystem(QString server) : m_server(std::move(server)) {}

    QStringList printerNames() override
    {
        // Has to come before the list, whose constructor already asks the server.
        useServer();
        Destinations dests;
        QStringList names;
        for (int i = 0; i < dests.count(); ++i) {
            // Instances (name/instance) are option sets of a queue, not printers.
            if (!dests.at(i).instance)
                names << QString::fromUtf8(dests.at(i).name);
        }
        return names;
    }

    QString defaultPrinter() override
    {
        useServer();
        Destinations dests;
        for (int i = 0; i < dests.count(); ++i) {
            // A default that is an instance is passed over; if nothing else is marked, the result
            // is an empty string.
            if (dests.at(i).is_default && !dests.at(i).instance)
                return QString::fromUtf8(dests.at(i).name);
        }
        return QString();
    }

    bool isRawQueue(const QString &printer) override
    {
        useServer();
        Destinations dests;
        const cups_dest_t *dest = dests.find(printer);
        if (!dest)
            throw PrintError(QStringLiteral("Skriveren '%1' finnes ikke.").arg(printer));
        // A queue without a driver is reported with this make and model.
        const char *model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
        // A queue that reports no model gives null here and counts as not raw.
        return model && QString::fromUtf8(model).contains(QLatin1String("Raw"), Qt::CaseInsensitive);
    }

    QueueDetails queueDetails(const QString &printer) override
    {
        useServer();
        Destinations dests;
        const cups_dest_t *dest = dests.find(printer);
        if (!dest)
            throw PrintError(QStringLiteral("Skriveren '%1' finnes ikke.").arg(printer));
        auto option = [dest](const char *name) {
            // An option the queue does not report is null, which fromUtf8 turns into an empty
            // string. The text is copied, so it outlives the list.
            return QString::fromUtf8(cupsGetOption(name, dest->num_options, dest->options));
        };
        return {option("device-uri"), option("printer-make-and-model")};
    }

    void submit(const QString &printer, const QString &title, const QByteArray &document, DocumentFormat format,
                int copies) override
    {
        useServer();
        const QByteArray name = printer.toUtf8();
        const QByteArray jobTitle = title.toUtf8();
        cups_option_t *options = nullptr;
        int optionCount = 0;
        // For one copy or fewer no option is sent, and the null list is still valid for the calls
        // below.
        if (copies > 1)
            optionCount = cupsAddOption("copies", QByteArray::number(copies).constData(), optionCount, &options);
        // Creates the job without content; the document follows under the job's number. Zero means
        // that no job was made, so there is nothing to cancel.
        const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), optionCount, options);
        cupsFreeOptions(optionCount, options);
        if (job == 0)
            throw PrintError(QStringLiteral("Skriveren '%1' tok ikke imot utskriften: %2").arg(printer, lastCupsError()));

        const char *mime = format == DocumentFormat::Raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF;
        // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE is the go-ahead
        // to send data; on any other status the writing is skipped.
        bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(), mime, 1)
                    == HTTP_STATUS_CONTINUE;
        if (sent)
            sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.constData(), size_t(document.size()))
                   == HTTP_STATUS_CONTINUE;
        // Finishing also reads the server's answer when the writing failed.
        const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        // Statuses up to IPP_STATUS_OK_CONFLICTING are successes, at most with some attributes
        // ignored or in conflict.
        if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
            // Read before cancelling, because the cancel request replaces the library's last
            // error. The cancel keeps a half-sent job from staying in the queue.
            const QString reason = lastCupsError();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
            throw PrintError(QStringLiteral("Utskriften til '%1' mislyktes: %2").arg(printer, reason));
        }
    }

private:
    void useServer()
    {
        // The server is a setting of the CUPS library, not of this object, so each operation sets
        // it again. With an empty name the library's own choice stands.
        if (!m_server.isEmpty())
            cupsSetServer(m_server.toUtf8().constData());
    }

    QString m_server;
};

// Returns the owning pointer by reference, so that the functions below can fill or swap it.
std::unique_ptr<PrintSystem> &currentPrintSystem()
{
    static std::unique_ptr<PrintSystem> system;
    return system;
}

} // namespace

std::unique_ptr<PrintSystem> makeCupsPrintSystem(const QString &server)
{
    return std::make_unique<CupsPrintSystem>(server);
}

QStringList RecordingPrintSystem::printerNames()
{
    QStringList names;
    for (const Printer &p : printers)
        names << p.name;
    return names;
}

bool RecordingPrintSystem::isRawQueue(const QString &printer)
{
    for (const Printer &p : printers) {
        if (p.name == printer)
            return p.raw;
    }
    throw PrintError(QStringLiteral("Skriveren '%1' finnes ikke.").arg(printer));
}

PrintSystem::QueueDetails RecordingPrintSystem::queueDetails(const QString &printer)
{
    for (const Printer &p : printers) {
        if (p.name == printer)
            return {p.deviceUri, p.makeAndModel};
    }
    throw PrintError(QStringLiteral("Skriveren '%1' finnes ikke.").arg(printer));
}

void RecordingPrintSystem::submit(const QString &printer, const QString &title, const QByteArray &document,
                                  DocumentFormat format, int copies)
{
    // Called only for its exception: an unknown printer throws here, and the answer is dropped.
    isRawQueue(printer);
    // Checked before recording, so a refused document leaves no entry in jobs.
    if (refusing.contains(printer))
        throw PrintError(QStringLiteral("Skriveren '%1' tok ikke imot utskriften.").arg(printer));
    jobs.push_back({printer, title, document, format, copies});
}

PrintSystem &printSystem()
{
    std::unique_ptr<PrintSystem> &system = currentPrintSystem();
    // Also true after a null system was put in: the next call then goes back to CUPS.
    if (!system)
        system = makeCupsPrintSystem();
    return *system;
}

std::unique_ptr<PrintSystem> replacePrintSystem(std::unique_ptr<PrintSystem> system)
{
    // The caller becomes owner of the old system. References obtained earlier from printSystem
    // stay valid only as long as the caller keeps it.
    std::unique_ptr<PrintSystem> previous = std::move(currentPrintSystem());
    currentPrintSystem() = std::move(system);
    return previous;
}

} // namespace br
