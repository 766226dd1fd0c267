/*
 * Runs a one-field dialog whose answer stays empty unless OK stores the typed text before
 * unloading.
 */
#include "sale/FrmEditValue.h"

namespace br {

FrmEditValue::FrmEditValue(const QString &title, const QString &promptText, const QString &value)
    : Form(QStringLiteral("frmEditValue"), title)
{
    lblPrompt.setCaption(promptText);
    tbValue.setText(value);
    tbValue.setTabIndex(0);
    cmdOK.setTabIndex(1);
    cmdCancel.setTabIndex(2);
    setDefaultButton(&cmdOK);
    setCancelButton(&cmdCancel);
    connectHandlers();
    moveFocus(&tbValue);
}

void FrmEditValue::cmdOK_Click()
{
    m_answer = tbValue.text();
    unload();
}

void FrmEditValue::cmdCancel_Click()
{
    // Clearing the answer keeps a cancel distinct from OK on an empty field, which stores an empty
    // text.
    m_answer.reset();
    unload();
}

void FrmEditValue::tbValue_GotFocus()
{
    tbValue.setSelection(0, int(tbValue.text().size()));
}

} // namespace br
