#pragma once

#include "form/Form.h"

#include <QString>

namespace br {

// "Om BrastelPOS": the program's title, version and description, and a
// button that starts the system-information program.
class FrmAbout : public Form
{
public:
    FrmAbout();

    BR_CONTROL(ImageControl, Image1, "logo");
    BR_CONTROL(TextBox, Text1);
    BR_CONTROL(Label, lblTitle);
    BR_CONTROL(Label, lblVersion);
    BR_CONTROL(CommandButton, cmdOK, "OK");
    BR_CONTROL(CommandButton, cmdSysInfo, "&System Info...");

    void Form_Load() override;
    BR_HANDLER(cmdOK_Click);
    BR_HANDLER(cmdSysInfo_Click);
    BR_HANDLER(Image1_Click);
};

// The registry root the system-information program is looked up under.
constexpr qint32 HKEY_LOCAL_MACHINE = qint32(0x80000002);

// Reads one text value of the registry into `value`. This platform has no
// registry: the answer is always false and `value` empty.
bool GetKeyValue(qint32 keyRoot, const QString &keyName, const QString &subKeyRef, QString &value);

// Starts the system-information program that the registry names; without
// one (always, here) "System Information Is Unavailable At This Time".
void StartSysInfo();

} // namespace br
