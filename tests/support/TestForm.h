#pragma once

#include "form/Form.h"

#include <QStringList>

namespace br::test {

// A small window for testing the window framework: two fields, a button, a
// menu and a grid. Its handlers, connected by their names, note what ran in
// `log`.
class TestForm : public Form
{
public:
    TestForm() : Form(QStringLiteral("frmTest"), QStringLiteral("Test"))
    {
        tbCode.setTabIndex(0);
        tbName.setTabIndex(1);
        cmdSave.setTabIndex(2);
        Grid.setTabIndex(3);
        Grid.setCols(2);
        connectHandlers();
    }

    BR_CONTROL(Label, lblCode, "&Kode:");
    BR_CONTROL(TextBox, tbCode);
    BR_CONTROL(TextBox, tbName);
    BR_CONTROL(CommandButton, cmdSave, "&Lagre");
    BR_CONTROL(FlexGrid, Grid);

    BR_MENU(mnuFile, this, "&Fil");
    BR_MENU(mnuFileSave, &mnuFile, "&Lagre", ctrl('S'));

    BR_HANDLER(tbCode_Change);
    BR_HANDLER(tbCode_Validate, bool &Cancel);
    BR_HANDLER(tbName_GotFocus);
    BR_HANDLER(cmdSave_Click);
    BR_HANDLER(mnuFileSave_Click);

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

inline void TestForm::tbCode_Change()
{
    log << QStringLiteral("tbCode_Change:") + tbCode.text();
}

inline void TestForm::tbCode_Validate(bool &Cancel)
{
    log << QStringLiteral("tbCode_Validate");
    Cancel = refuseLeavingCode;
}

inline void TestForm::tbName_GotFocus()
{
    log << QStringLiteral("tbName_GotFocus");
}

inline void TestForm::cmdSave_Click()
{
    log << QStringLiteral("cmdSave_Click");
}

inline void TestForm::mnuFileSave_Click()
{
    log << QStringLiteral("mnuFileSave_Click");
}

} // namespace br::test
