/*
 * Runs the export server's four exports from one form. Form_Load reads the settings and lays each
 * query file it finds over the built-in text of its box. Command1_Click then hands the box texts
 * to exportQuery one after another and ends the program. Boxes, target names and serverQueries()
 * are matched by index alone, so the arrays here must keep the order of that table. Errors end in
 * fail, which shows the message and leaves with status 1.
 */
#include "exportserver/FrmServer.h"

#include "base/EndProgram.h"
#include "base/INIClass.h"
#include "base/Paths.h"
#include "base/WholeFile.h"
#include "base/Windows1252.h"
#include "exportserver/MasterDataExport.h"
#include "exportserver/ServerQueries.h"
#include "prompt/Hourglass.h"
#include "prompt/OperatorPrompt.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cstring>

namespace br {

namespace {

const QString Section = QStringLiteral("General");

QString settingsFile(const QString &programFolder)
{
    return joinPath(programFolder, QStringLiteral("BRPServer.ini"));
}

// The value starts empty, so a key for which ReadValue stores nothing comes back empty.
// Command1_Click refuses that for a file name, and for Mode it means not manual.
QString readSetting(const INIClass::Snapshot &ini, const QString &key)
{
    QString value;
    ini.ReadValue(Section, key, value);
    return value;
}

} // namespace

const QString FrmServer::ProgramTitle = QStringLiteral("brpserver");

// Reads the file on its own because main must choose the kind of application before a form exists.
// The comparison is exact: "manual" in small letters does not count. An unreadable file is not
// reported here but by Form_Load, which reads it again.
bool exportServerIsManual(const QString &programFolder)
{
    INIClass ini(INIClass::ServerValueBufferSize);
    ini.setFileName(settingsFile(programFolder));
    return readSetting(ini.ReadFile(), QStringLiteral("Mode")) == QLatin1String("Manual");
}

FrmServer::FrmServer(QString programFolder)
    : Form(QStringLiteral("frmServer"), QStringLiteral("Export til BrastelPOS")), m_folder(std::move(programFolder))
{
    for (Label *label : {&Label1, &Label2, &Label3, &Label4})
        label->setFontBold(true);
    const std::array<TextBox *, 4> boxes = {&Text1, &Text2, &Text3, &Text4};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setMultiLine(true);
        // The built-in text goes in first, so a query file that is not found later still leaves a
        // query to run.
        boxes[i]->setText(serverQueries()[i].builtIn);
        boxes[i]->setTabIndex(int(i));
    }
    Command1.setTabIndex(4);
    connectHandlers();
}

void FrmServer::Form_Load()
{
    // The program may be started from another folder; from here on the process resolves relative
    // names against the program folder.
    QDir::setCurrent(m_folder);

    INIClass ini(INIClass::ServerValueBufferSize);
    ini.setFileName(settingsFile(m_folder));
    const INIClass::Snapshot settings = ini.ReadFile();
    if (!settings.Unreadable().isEmpty())
        fail(settings.Unreadable() + QStringLiteral(" Ingen data er lagt ut."));
    sCONNECTSTRING = readSetting(settings, QStringLiteral("ConnectString"));
    sXMLFILENAMEFORPRODUCTS = readSetting(settings, QStringLiteral("XMLFileNameForProducts"));
    sXMLFILENAMEFORPRICEMATRIX = readSetting(settings, QStringLiteral("XMLFileNameForPriceMatrix"));
    sXMLFILENAMEFORCUSTOMERS = readSetting(settings, QStringLiteral("XMLFileNameForCustomers"));
    sXMLFILENAMEFORSELBUY = readSetting(settings, QStringLiteral("XMLFileNameForSelBuy"));
    sMODE = readSetting(settings, QStringLiteral("Mode"));

    const std::array<TextBox *, 4> boxes = {&Text1, &Text2, &Text3, &Text4};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const ServerQuery &query = serverQueries()[i];
        const QString file = findFileIgnoringCase(m_folder, query.queryFile);
        // A query file that is not there is no error: the box keeps its built-in query, and only
        // the manual mode mentions it.
        if (file.isEmpty()) {
            if (manualMode())
                msgBox(QStringLiteral("Finner ikke ") + query.missingName, MsgIcon::Information, ProgramTitle);
            continue;
        }
        QByteArray content;
        // Zero means the file was read. A file that exists but cannot be read ends the program, so
        // the built-in query never quietly replaces one the folder was meant to supply.
        if (const int error = readWholeFile(QFile::encodeName(file), content))
            fail(QString::fromUtf8("Kunne ikke lese spørringen %1: %2")
                     .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(error))));
        // The bytes are taken as Windows-1252. An empty file empties the box, and its export then
        // fails for want of columns.
        boxes[i]->setText(fromWindows1252(content));
    }

    // This call does not return: both its success and its failure end the program.
    if (!manualMode())
        Command1_Click();
}

void FrmServer::Command1_Click()
{
    const std::array<const QString *, 4> targets = {&sXMLFILENAMEFORPRODUCTS, &sXMLFILENAMEFORPRICEMATRIX,
                                                    &sXMLFILENAMEFORCUSTOMERS, &sXMLFILENAMEFORSELBUY};
    // A missing name would write a file called ".DAT": refused before any query runs.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i]->isEmpty())
            fail(QString::fromUtf8("Innstillingen %1 i '%2' er tom. Den må gi navnet på filen som %3 skal legges ut i. "
                                   "Ingen data er lagt ut.")
                     .arg(serverQueries()[i].settingKey, QDir::toNativeSeparators(settingsFile(m_folder)),
                          serverQueries()[i].label.toLower()));
    }
    // The first failure is kept and reported after the block, so the hourglass is gone before the
    // message box waits for an answer.
    QString failure;
    std::size_t failedAt = 0;
    {
        const Hourglass hourglass;
        const std::array<const TextBox *, 4> boxes = {&Text1, &Text2, &Text3, &Text4};
        for (std::size_t i = 0; i < boxes.size() && failure.isEmpty(); ++i) {
            // A relative name lands in the program folder and an absolute one stays as it is;
            // exportQuery adds ".DAT" itself.
            const QString target = QDir(m_folder).absoluteFilePath(localPath(*targets[i]));
            try {
                exportQuery(sCONNECTSTRING, boxes[i]->text(), target);
            } catch (const ExportFailure &e) {
                failedAt = i;
                failure = QString::fromUtf8("Utleggelsen av %1 til %2 mislyktes:\n%3")
                              .arg(serverQueries()[i].label.toLower(),
                                   QDir::toNativeSeparators(target + QStringLiteral(".DAT")), e.text());
            }
        }
    }
    if (!failure.isEmpty()) {
        // What the run delivered and what it left, for whoever reads the log.
        QStringList delivered;
        QStringList left;
        // Exports run in table order, so the index splits them: with failedAt 2, products and
        // prices are delivered, customers and salespeople are left.
        for (std::size_t i = 0; i < targets.size(); ++i)
            (i < failedAt ? delivered : left) << serverQueries()[i].label.toLower();
        fail(failure
             + QString::fromUtf8("\n\n%1 Ikke lagt ut: %2; de filene står som de var. "
                                 "Neste kjøring legger ut alle fire filene på nytt.")
                   .arg(delivered.isEmpty() ? QString::fromUtf8("Ingen filer er lagt ut.")
                                            : QString::fromUtf8("Lagt ut: %1.").arg(delivered.join(QStringLiteral(", "))),
                        left.join(QStringLiteral(", "))));
    }
    if (manualMode())
        msgBox(QStringLiteral("Utleggelse til XML-filer er ferdig."), MsgIcon::Information, ProgramTitle);
    EndProgram(0);
}

// Replaces one character by one, so the length stays the same: a(b) becomes a, blank, b, blank.
// The caller's text changes although the method is const.
QString FrmServer::EDITxt(QString &text) const
{
    for (QChar &c : text) {
        if (c == u'"' || c == u'(' || c == u')' || c == u'@')
            c = u' ';
    }
    return text;
}

// Callers go on as if this never returns, which rests on EndProgram not coming back.
void FrmServer::fail(const QString &text)
{
    msgBox(text, MsgIcon::Critical, ProgramTitle);
    EndProgram(1);
}

} // namespace br
