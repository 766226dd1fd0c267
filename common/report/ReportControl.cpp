/*
 * Runs a report job from its settings to its output. PrintReport loads the template and runJob
 * opens the database, builds a ReportRun from both and sends it to a preview, a printer or a file.
 * Database and print failures on the way are turned into ReportError, so a caller has one type to
 * catch. The settings live in the control and stay from job to job until begin() clears them,
 * while the program's database and title come through the functions given to setReportProgram.
 */
#include "report/ReportControl.h"

#include "db/Database.h"
#include "report/FrmReportPreview.h"
#include "prompt/OperatorPrompt.h"
#include "base/Paths.h"
#include "print/PrintSystem.h"
#include "base/FileFailure.h"
#include "base/ReplaceFile.h"
#include "report/ReportEngine.h"
#include "report/ReportOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace br {

namespace {

constexpr int ReceiptTextFileType = 24;

// Built on first use, so it can be set or asked for at any point of start-up. Until
// setReportProgram is called both functions are empty, which is why the two helpers below test
// them before calling.
ReportProgram &program()
{
    static ReportProgram p;
    return p;
}

std::shared_ptr<Database> programDatabase()
{
    return program().database ? program().database() : nullptr;
}

QString programTitle()
{
    return program().title ? program().title() : QString();
}

// A blank name, a folder and a file that cannot be opened all end in the same MissingReportFile
// error.
ReportTemplate loadTemplate(const QString &name)
{
    const QString path = resolveReportFile(name);
    QFile file(path);
    if (name.trimmed().isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw ReportError(ReportError::MissingReportFile,
                          QStringLiteral("Finner ikke rapportfilen '%1'.").arg(name));
    return parseReportTemplate(QString::fromUtf8(file.readAll()), name);
}

// The database of data file 0: the program's own when it is that file,
// unless the job reads through a connection of its own.
std::shared_ptr<Database> openData(const QString &dataFile, bool ownConnection)
{
    const std::shared_ptr<Database> own = programDatabase();
    QString path = localPath(dataFile);
    // A blank data file means the program's own database. Canonical paths are compared, so a
    // relative path or a symbolic link to the open file still counts as that file.
    if (own && own->isOpen()
        && (dataFile.trimmed().isEmpty() || QFileInfo(path).canonicalFilePath() == QFileInfo(own->path()).canonicalFilePath())) {
        if (!ownConnection)
            return own;
        // The name given may be blank here, so the separate connection takes its path from the
        // open database.
        path = own->path();
    }
    if (path.trimmed().isEmpty())
        throw ReportError(ReportError::DataFileError, QStringLiteral("Rapporten har ingen datafil."));
    auto db = std::make_shared<Database>();
    try {
        db->open(path, ownConnection ? Database::OpenMode::ReadOnly : Database::OpenMode::Existing);
    } catch (const DbError &e) {
        throw ReportError(ReportError::DataFileError,
                          QStringLiteral("Kan ikke åpne datafilen '%1': %2").arg(dataFile, e.description()));
    }
    return db;
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    ReplaceFailure failure;
    if (!replaceFile(localPath(name), bytes, &failure))
        throw ReportError(ReportError::OutputError,
                          fileFailureText(QStringLiteral("Kan ikke skrive rapporten til '%1'").arg(name), failure.code,
                                          failure.text));
}

// Throws ReportError for every PrintError, including the one raised here when there is neither a
// named nor a default printer.
void printOn(const QString &printer, const ReportRun &run, int copies)
{
    PrintSystem &system = printSystem();
    const QString queue = printer.trimmed().isEmpty() ? system.defaultPrinter() : printer.trimmed();
    try {
        if (queue.isEmpty())
            throw PrintError(QStringLiteral("Ingen skriver er valgt, og utskriftssystemet har ingen standardskriver."));
        const QString title = run.layout().title.isEmpty() ? QStringLiteral("BrastelPOS") : run.layout().title;
        // Copies are counted in one place only. For a raw queue they go into the ESC/POS data and
        // the queue is asked for 1; passing 3 to both could give 9. For PDF the queue makes them,
        // and a count of 0 or less prints one.
        if (system.isRawQueue(queue))
            system.submit(queue, title, reportEscPos(run, copies), DocumentFormat::Raw, 1);
        else
            system.submit(queue, title, reportPdf(run), DocumentFormat::Pdf, std::max(1, copies));
    } catch (const PrintError &e) {
        throw ReportError(ReportError::OutputError, e.description());
    }
}

} // namespace

QString resolveReportFile(const QString &name)
{
    const QString path = localPath(name.trimmed());
    if (path.isEmpty())
        return path;
    QFileInfo info(QDir::current(), path);
    if (info.exists())
        return info.absoluteFilePath();
    // An exact match has won already. When this search finds nothing the absolute path is still
    // returned, so a result is no promise that the file exists.
    const QString found = findFileIgnoringCase(info.absolutePath(), info.fileName());
    return found.isEmpty() ? info.absoluteFilePath() : found;
}

// A fresh object replaces the whole state, so formulas, data files, functions and status go too,
// and a member added later is reset without a change here.
void ReportControl::begin()
{
    *this = ReportControl();
}

QString ReportControl::DataFiles(int index) const
{
    // Looked up with find, as indexing the map would add an entry for a number never set.
    const auto it = m_dataFiles.find(index);
    return it == m_dataFiles.end() ? QString() : it->second;
}

void ReportControl::setFormulas(int index, const QString &formula)
{
    // Setting outside 0 to 15 throws, while reading outside it gives an empty text.
    if (index < 0 || index >= int(m_formulas.size()))
        throw ReportError(ReportError::FormulaError, QStringLiteral("Formel nummer %1 finnes ikke.").arg(index));
    m_formulas[size_t(index)] = formula;
}

QString ReportControl::Formulas(int index) const
{
    return index >= 0 && index < int(m_formulas.size()) ? m_formulas[size_t(index)] : QString();
}

void ReportControl::PrintReport(int action)
{
    (void)action; // the callers' run values name no other behaviour
    m_status = Running;
    try {
        const ReportTemplate layout = loadTemplate(ReportFileName);
        try {
            m_status = runJob(layout);
        } catch (const ReportError &e) {
            // A formula fails in the report it runs in, whoever wrote it.
            if (e.number() != ReportError::FormulaError)
                throw;
            // The number is kept and only the text gains the file name; the outer handler then
            // sets Failed for this error as for any other.
            throw ReportError(e.number(), QStringLiteral("Rapportfilen '%1': %2").arg(ReportFileName, e.description()));
        }
    } catch (...) {
        m_status = Failed;
        throw;
    }
}

int ReportControl::runJob(const ReportTemplate &layout)
{
    const std::shared_ptr<Database> db = openData(DataFiles(0), OwnConnection);
    // The preview reads the rows as it lays out the pages, on a connection
    // of the job's own: the first page does not wait for the last row. The
    // job's connection (and the read it holds) lasts as long as the run.
    const ReportRows rows = Destination == Preview && db != programDatabase() ? ReportRows::AsLaidOut : ReportRows::Whole;
    // All 16 formula slots are passed; ReportRun skips the blank ones.
    const ReportRun run(layout, QStringList(m_formulas.begin(), m_formulas.end()), SelectionFormula, *db, Functions,
                        rows);
    switch (Destination) {
    case Preview: {
        // The first page shows as soon as it is laid out; the preview lays
        // out the rest while the operator looks at it.
        ReportPageImages pages(run);
        // The functions hold references to pages, and pages reads from run, so both must be
        // declared before the preview and outlive it.
        FrmReportPreview preview({[&pages](int page) { return pages.page(page); },
                                  [&pages] { return pages.count(); }, [&pages] { return pages.complete(); },
                                  [&pages] { pages.layOutMore(1); }},
                                 layout.title);
        preview.cmdPrint.setVisible(WindowShowPrintBtn);
        // A print that fails is told and the preview stays: the operator
        // may choose a printer and try again, or close it, and whatever ran
        // the report goes on.
        preview.print = [this, &run] {
            // PrinterName and CopiesToPrinter are read at each press, so a retry uses the values
            // as they then stand.
            try {
                printOn(PrinterName, run, CopiesToPrinter);
                return true;
            } catch (const ReportError &e) {
                prompt().messageBox(QStringLiteral("Rapporten ble ikke skrevet ut. Velg en skriver og trykk "
                                                   "'Skriv ut' igjen, eller lukk forhåndsvisningen.\n\n%1 - %2")
                                        .arg(e.number())
                                        .arg(e.description()),
                                    MsgButtons::OK, MsgIcon::Exclamation, programTitle());
                return false;
            }
        };
        prompt().showForm(preview, true);
        // A layout failure is held by the window until it has closed. Rethrown here, it reaches
        // PrintReport and makes the job Failed; otherwise the job is Completed, whether or not
        // anything was printed.
        if (preview.layoutError())
            std::rethrow_exception(preview.layoutError());
        break;
    }
    case Printer:
    case GeneralPrinter:
        printOn(PrinterName, run, CopiesToPrinter);
        break;
    case File: {
        QString file = PrintFileName;
        if (file.trimmed().isEmpty()) {
            // The rows are already read here, so a failing query is reported before the operator
            // is asked. The answer stays local: PrintFileName remains blank and the next run asks
            // again.
            const std::optional<QString> answer =
                prompt().inputBox(QStringLiteral("Filnavn for rapporten:"), programTitle());
            if (!answer || answer->trimmed().isEmpty())
                return Cancelled;
            file = *answer;
        }
        writeFile(file, PrintFileType == ReceiptTextFileType ? reportTextFile(run) : reportPdf(run));
        break;
    }
    default:
        throw ReportError(ReportError::OutputError, QStringLiteral("Ukjent mål for rapporten: %1").arg(Destination));
    }
    return Completed;
}

void setReportProgram(ReportProgram p)
{
    program() = std::move(p);
}

// One instance is shared by all callers, so a job that skips begin() inherits the settings of the
// one before.
ReportControl &CrystalReport()
{
    static ReportControl control;
    return control;
}

} // namespace br
