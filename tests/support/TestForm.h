#pragma once

#include "Form.h"

#include <QStringList>

namespace br::test {

// A small window for testing the window framework: two fields, a button, a
// menu and a grid. Its handlers note what ran in `log`.
class TestForm : public Form
{
public:
    TestForm() : Form(QStringLiteral("frmTest"), QStringLiteral("Test"))
    {
        tbCode.setTabIndex(0);
        tbName.setTabIndex(1);
        cmdSave.setTabIndex(2);
        Grid.setTabIndex(3);
        tbCode.onChange = [this] { log << QStringLiteral("tbCode_Change:") + tbCode.text(); };
        tbCode.onValidate = [this](bool &cancel) {
            log << QStringLiteral("tbCode_Validate");
            cancel = refuseLeavingCode;
        };
        tbName.onGotFocus = [this] { log << QStringLiteral("tbName_GotFocus"); };
        cmdSave.onClick = [this] { log << QStringLiteral("cmdSave_Click"); };
        mnuFileSave.onClick = [this] { log << QStringLiteral("mnuFileSave_Click"); };
        Grid.setCols(2);
    }

    BR_CONTROL(Label, lblCode, "&Kode:");
    BR_CONTROL(TextBox, tbCode);
    BR_CONTROL(TextBox, tbName);
    BR_CONTROL(CommandButton, cmdSave, "&Lagre");
    BR_CONTROL(FlexGrid, Grid);

    BR_MENU(mnuFile, this, "&Fil");
    BR_MENU(mnuFileSave, &mnuFile, "&Lagre", ctrl('S'));

    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override
    {
        log << QStringLiteral("Form_KeyDown(%1,%2)").arg(KeyCode).arg(Shift);
        if (KeyCode == keyF(5))
            KeyCode = 0; // taken: the field never sees it
    }
    void Form_KeyPress(qint16 &KeyAscii) override
    {
        // The window types every letter in upper case.
        if (KeyAscii >= 'a' && KeyAscii <= 'z')
            KeyAscii = qint16(KeyAscii - 'a' + 'A');
    }
    bool hasKeyRule(int keyCode, int shift) const override { return keyCode == keyF(5) && shift == 0; }

    bool refuseLeavingCode = false;
    QStringList log;
};

} // namespace br::test
