#pragma once

#include "form/Form.h"

#include <QString>
#include <QStringList>

namespace br {

// The day-end server's window (frmMain): the data sets waiting in the
// program folder, the status log of the runs, Start and Lukk. Start runs the
// selected data sets one after the other in list order, on the road the
// setting AccountingSystem chooses, logs a line before and after each, starts
// the follow-up command once and lists the waiting data sets again. Its load
// first finishes the archives that a stopped run left half done.
class FrmServerMain : public Form
{
public:
    FrmServerMain();

    BR_CONTROL(Label, Label2, QStringLiteral("Dagsoppgjør på server for BrastelPOS"));
    BR_CONTROL(Label, Label3,
               QStringLiteral("Listen under viser hvilke filer som ligger klare for oppdatering i regnskapssystemet. "
                              "Husk å ta backup av data i regnskapssystemet før overføring."));
    BR_CONTROL(Label, Label4, QStringLiteral("Datasett som ikke er oppdatert:"));
    BR_CONTROL(ListBox, ListDayEnd);
    BR_CONTROL(Label, Label5, QStringLiteral("Status:"));
    BR_CONTROL(ListBox, List);
    BR_CONTROL(CommandButton, btStart, QStringLiteral("&Start"));
    BR_CONTROL(CommandButton, btClose, QStringLiteral("&Lukk"));

    // The names the hidden file list holds: the working folder's files that
    // match Pattern, as read at load and after each Start.
    const QStringList &fileList() const { return m_files; }

    void Form_Load() override;
    BR_HANDLER(btStart_Click);
    BR_HANDLER(btClose_Click);

private:
    void readFolder();
    // Finishes the archives that a stopped run left half done, and logs them.
    void finishInterruptedRuns();
    void RefreshDayEndList();
    // The road of the data set DataSetPrefix names, or its archive when an
    // earlier run posted it.
    void runDataSet();

    QStringList m_files;
};

} // namespace br
