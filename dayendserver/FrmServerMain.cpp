#include "dayendserver/FrmServerMain.h"

#include "base/Clock.h"
#include "base/NumberedError.h"
#include "base/StartCommand.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/ServerDates.h"
#include "dayendserver/ServerRoutines.h"
#include "dayendserver/ServerState.h"
#include "prompt/OperatorPrompt.h"

#include <QCoreApplication>

namespace br {

namespace {

QString now()
{
    return statusDateTime(clock().now());
}

// Lets the window draw the line just written before a run takes the thread.
void drawNow()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

FrmServerMain::FrmServerMain() : Form(QStringLiteral("frmMain"), QStringLiteral("Dagsoppgjør på server"))
{
    Label2.setFontSize(13.5);
    Label3.setFontSize(9.75);
    Label4.setFontBold(true);
    Label5.setFontBold(true);
    ListDayEnd.setMultiSelect(2);
    // The window opens in the list of data sets, where Enter is Start; Tab
    // then goes round Lukk, Start and the log back to the list.
    ListDayEnd.setTabIndex(0);
    btClose.setTabIndex(1);
    btStart.setTabIndex(2);
    List.setTabIndex(3);
    setDefaultButton(&btStart);
    setCancelButton(&btClose);
    connectHandlers();
}

void FrmServerMain::Form_Load()
{
    finishInterruptedRuns();
    readFolder();
    RefreshDayEndList();
}

void FrmServerMain::finishInterruptedRuns()
{
    ServerState &s = server();
    if (!s.cnServer)
        return;
    QStringList failed;
    for (const QString &prefix : finishInterruptedArchives(*s.cnServer, s.programFolder, &failed))
        List.AddItem(QStringLiteral("Datasett ") + (prefix.isEmpty() ? unnamedDataSetEntry() : prefix)
                     + QStringLiteral(" har fått arkivnavn etter en avbrutt kjøring, ") + now() + QLatin1Char('.'));
    for (const QString &text : failed)
        prompt().messageBox(text, MsgButtons::OK, MsgIcon::Exclamation, s.AppTitle);
}

void FrmServerMain::readFolder()
{
    m_files = matchingFiles(server().programFolder, server().Pattern);
}

void FrmServerMain::RefreshDayEndList()
{
    ListDayEnd.Clear();
    if (m_files.isEmpty()) {
        prompt().messageBox(QStringLiteral("Ingen filer er klare for overføring."), MsgButtons::OK,
                            MsgIcon::Information, programTitle());
        return;
    }
    for (const QString &entry : dataSetEntries(server().programFolder, m_files))
        ListDayEnd.AddItem(entry);
}

void FrmServerMain::runDataSet()
{
    ServerState &s = server();
    if (s.cnServer && archiveIfPostedBefore(*s.cnServer, s.programFolder, s.DataSetPrefix))
        return;
    if (s.usesSAP())
        routines::DayEndSAP(s.DataSetPrefix);
    else
        routines::DayEndVisma(s.DataSetPrefix);
}

void FrmServerMain::btStart_Click()
{
    ServerState &s = server();
    // A run that stopped between its two renames is finished by the next
    // Start, as by the next load: its data set is no longer listed (the
    // list stays as the operator selected it), and its messages promise the
    // next transfer.
    finishInterruptedRuns();
    const int count = ListDayEnd.ListCount();
    bool any = false;
    for (int i = 0; i < count && !any; ++i)
        any = ListDayEnd.Selected(i);
    if (!any)
        return;
    s.VoucherFilesOfThisStart.clear();
    for (int i = 0; i < count; ++i) {
        if (!ListDayEnd.Selected(i))
            continue;
        const QString entry = ListDayEnd.List(i);
        s.DataSetPrefix = entry == unnamedDataSetEntry() ? QString() : entry;
        List.AddItem(QStringLiteral("Starter behandling av datasett ") + entry + QStringLiteral(", ") + now()
                     + QLatin1Char('.'));
        drawNow();
        s.DayEndFailed = false;
        s.DayEndDeclined = false;
        s.DayEndDeclinedHow.clear();
        try {
            runDataSet();
        } catch (const std::exception &) {
            // A failure no road handled (a disk that fails a write, say):
            // the run is ended in order and the server stays up. What was
            // delivered is in the ledger, so the next run finishes it and
            // transfers nothing twice.
            const CaughtFailure failure = currentFailure();
            s.DayEndFailed = true;
            prompt().messageBox(
                withDetail(QStringLiteral("Kjøringen av datasett %1 stoppet på en feil. Datasettet står fortsatt i "
                                          "listen; neste kjøring fullfører det som alt er overført, og overfører "
                                          "ikke noe to ganger. Rett feilen og start datasettet på nytt.")
                               .arg(entry),
                           failure.number != 0 ? QStringLiteral("%1 - %2").arg(failure.number).arg(failure.description)
                                               : failure.description),
                MsgButtons::OK, MsgIcon::Critical, s.AppTitle);
        }
        if (s.DayEndDeclined && !s.DayEndFailed)
            List.AddItem(QStringLiteral("Datasett %1 er ikke overført (%2) og står fortsatt i listen, %3.")
                             .arg(entry,
                                  s.DayEndDeclinedHow.isEmpty() ? QStringLiteral("svart Nei") : s.DayEndDeclinedHow,
                                  now()));
        else if (s.DayEndFailed)
            List.AddItem((QStringLiteral("Datasett ") + entry + QStringLiteral(" er ferdig behandlet MED FEIL!, ")
                          + now() + QLatin1Char('.'))
                             .toUpper());
        else
            List.AddItem(QStringLiteral("Datasett ") + entry + QStringLiteral(" er ferdig behandlet, ") + now()
                         + QLatin1Char('.'));
        ListDayEnd.setSelected(i, false);
    }
    if (!s.DayEndCommand.trimmed().isEmpty() && !startCommand(s.DayEndCommand))
        prompt().messageBox(QStringLiteral("Kommandoen lot seg ikke kjøre"), MsgButtons::OK, MsgIcon::Exclamation,
                            s.AppTitle);
    readFolder();
    RefreshDayEndList();
}

void FrmServerMain::btClose_Click()
{
    unload();
}

} // namespace br
