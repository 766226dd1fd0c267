#pragma once

#include "form/Form.h"

#include <QString>

namespace br {

// The export server's window: the four queries under their labels and the
// button that exports them. Loading it reads the settings file and the query
// files of the program folder; outside the manual mode it exports at once
// and ends the program, before the window is ever shown.
class FrmServer : public Form
{
public:
    // The title of the program's own boxes.
    static const QString ProgramTitle;

    explicit FrmServer(QString programFolder);

    BR_CONTROL(Label, Label1, "Produkter");
    BR_CONTROL(Label, Label2, "Priser");
    BR_CONTROL(Label, Label3, "Kunder");
    BR_CONTROL(Label, Label4, "Selgere");
    BR_CONTROL(TextBox, Text1);
    BR_CONTROL(TextBox, Text2);
    BR_CONTROL(TextBox, Text3);
    BR_CONTROL(TextBox, Text4);
    BR_CONTROL(CommandButton, Command1, "Legg ut data i &XML-filer");

    // The settings of BRPServer.ini, section General, as read at start.
    QString sCONNECTSTRING;
    QString sXMLFILENAMEFORPRODUCTS;
    QString sXMLFILENAMEFORPRICEMATRIX;
    QString sXMLFILENAMEFORCUSTOMERS;
    QString sXMLFILENAMEFORSELBUY;
    QString sMODE;

    bool manualMode() const { return sMODE == QLatin1String("Manual"); }

    // Exports the four boxes' queries as they stand, in order, and ends the
    // program: status 0 when all four files are written, 1 after the
    // message of the first failure (the files of the queries before it are
    // new, the others as they were).
    BR_HANDLER(Command1_Click);

    // Every double quote, "(", ")" and "@" of the text becomes a blank, in
    // the text itself; returns it.
    QString EDITxt(QString &text) const;

protected:
    void Form_Load() override;

private:
    [[noreturn]] void fail(const QString &text);

    QString m_folder;
};

// The value of Mode in the folder's BRPServer.ini: "Manual" shows the window.
bool exportServerIsManual(const QString &programFolder);

} // namespace br
