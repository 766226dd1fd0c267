/*
 * Fills the About window and answers its buttons. The constructor sets the fixed text and the
 * keys, Form_Load adds the title and version, and the system-information button leads to
 * StartSysInfo, which looks for a program through GetKeyValue and shows a message when none can be
 * started.
 */
#include "backoffice/FrmAbout.h"
#include "core/GlobalState.h"

#include "core/BuildInfo.h"
#include "prompt/OperatorPrompt.h"

#include <QFileInfo>
#include <QProcess>

namespace br {


FrmAbout::FrmAbout() : Form(QStringLiteral("frmAbout"))
{
    Text1.setMultiLine(true);
    Text1.setLocked(true);
    Text1.setTabStop(false);
    Text1.setText(QStringLiteral("BrastelPOS er et butikksystem for Visma Business som er ideelt for kontantsalg av "
                                 "varer og tjenester. Systemet er designet for å være raskt og enkelt å ta i bruk."));
    cmdOK.setTabIndex(0);
    cmdSysInfo.setTabIndex(1);
    setDefaultButton(&cmdOK);
    // One button is both default and cancel, so Enter and Escape both close the window.
    setCancelButton(&cmdOK);
    connectHandlers();
}

void FrmAbout::Form_Load()
{
    setCaption(QStringLiteral("Om ") + ProgramTitle);
    lblVersion.setCaption(QStringLiteral("Versjon %1.%2.%3")
                              .arg(build::VersionMajor)
                              .arg(build::VersionMinor)
                              .arg(build::VersionRevision));
    lblTitle.setCaption(ProgramTitle);
}

void FrmAbout::cmdOK_Click()
{
    unload();
}

void FrmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void FrmAbout::Image1_Click()
{
}

bool GetKeyValue(qint32 keyRoot, const QString &keyName, const QString &subKeyRef, QString &value)
{
    (void)keyRoot, (void)keyName, (void)subKeyRef;
    // Cleared so that a caller's old text cannot pass for an answer.
    value.clear();
    return false;
}

void StartSysInfo()
{
    QString program;
    QString folder;
    // The first lookup would give the program's whole path, the second only a folder, which counts
    // only if the file is in it. When both fail, program stays empty.
    if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                    QStringLiteral("PATH"), program)) {
    } else if (GetKeyValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                           QStringLiteral("MSINFO"), folder)
               && QFileInfo::exists(folder + QStringLiteral("/MSINFO32.EXE"))) {
        program = folder + QStringLiteral("/MSINFO32.EXE");
    }
    // The empty test comes first, so nothing is launched without a name; a failed launch gives the
    // same message.
    if (program.isEmpty() || !QProcess::startDetached(program, {})) {
        prompt().messageBox(QStringLiteral("System Information Is Unavailable At This Time"), MsgButtons::OK,
                            MsgIcon::None, ProgramTitle);
    }
}

} // namespace br
