#pragma once

#include "report/ReportError.h"
#include "report/ReportExpression.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>

namespace br {

class Database;
struct ReportTemplate;

// The report control: every report of the till is a job on it. A job is a
// series of calls in this order: begin, settings, run, status.
//
// The report file is a template of our own (pos/reports/README.md); a bare name
// is looked for in the current folder (the program folder), without regard
// to case. Data file 0 is the database the report reads: the program's open
// database when it is that file, otherwise the file opened for the run.
//
// Destinations: 0 a preview window, 1 the printer (PrinterName, or the print
// system's default), 2 a file (PrintFileType 24: the text file, any other
// type PDF), 4 the general printer, which the settings dialog offers for
// reports: the printer as 1, the callers naming the general printer in
// PrinterName. A printer whose queue is raw (a receipt printer) gets the
// report as ESC/POS text; any other printer gets PDF. With destination 2 and
// no file name the operator is asked for one; cancelling that is status 5.
// Any other destination is ReportError 20536.
class ReportControl
{
public:
    enum Status { NotStarted = 0, Running = 1, Completed = 2, Failed = 3, Cancelled = 5 };
    enum DestinationCode { Preview = 0, Printer = 1, File = 2, GeneralPrinter = 4 };

    // Begins a job: every setting goes back to its default.
    void begin();

    QString ReportFileName;
    void setDataFiles(int index, const QString &path) { m_dataFiles[index] = path; }
    QString DataFiles(int index) const;
    // Data file 0 is read through a read-only connection of the job's own,
    // also when it is the program's database: the report then sees committed
    // data only, as a report control reading the file by itself does.
    bool OwnConnection = false;
    // "Name=value", index 0 to 15.
    void setFormulas(int index, const QString &formula);
    QString Formulas(int index) const;
    QString SelectionFormula;
    // Functions of the program's own that this job's report may call by
    // name, such as the till's sale price on the shelf labels.
    ReportFunctions Functions;
    int Destination = 0;
    int CopiesToPrinter = 1;
    QString PrintFileName;
    int PrintFileType = 0;
    // The CUPS queue; port and driver are kept as the callers set them, the
    // queue alone names the printer.
    QString PrinterName;
    QString PrinterPort;
    QString PrinterDriver;
    // Switches of the preview window: its close box, its print button, and
    // its state (2 maximised); the label report also shows the navigation
    // and zoom controls.
    bool WindowControlBox = true;
    bool WindowShowPrintBtn = true;
    int WindowState = 0;
    bool WindowShowNavigationCtls = false;
    bool WindowShowZoomCtl = false;

    // Runs the job (1 for the receipt text file, 2 for every other job, as
    // the callers pass it) and returns when the output is done. A failure is
    // a ReportError (20507 for a report file that cannot be found) and
    // leaves the status Failed. A formula that fails (20515) is named with
    // the report file.
    void PrintReport(int action = 2);
    int Status() const { return m_status; }

private:
    // The job after its report file is read: Completed or Cancelled.
    int runJob(const ReportTemplate &layout);

    std::map<int, QString> m_dataFiles;
    std::array<QString, 16> m_formulas;
    int m_status = NotStarted;
};

// What the program that runs reports lends the report control: its open
// database (none when it has none), which data file 0 reads when it is that
// file, and the title of the questions a job asks.
struct ReportProgram
{
    std::function<std::shared_ptr<Database>()> database;
    std::function<QString()> title;
};
void setReportProgram(ReportProgram program);

// The main window's one report control.
ReportControl &CrystalReport();

// The report file of a name as the settings give it: a Windows-style path,
// a bare name in the current folder; the file's own case where it differs.
QString resolveReportFile(const QString &name);

} // namespace br
