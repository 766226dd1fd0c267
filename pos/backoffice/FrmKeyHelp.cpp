#include "backoffice/FrmKeyHelp.h"


#include <memory>

namespace br {

namespace {

const char *const Keys[][2] = {
    {"Esc", "Avbryt/annuler"}, {"F1", "Hjelp"},      {"F2", "Søk på produkt"},  {"F3", "Søk på kundenavn"},
    {"F4", "Start salg"},      {"F5", "Angre forrige salg"}, {"F6", "Antall"}, {"F7", "Pris"},
    {"F8", "Rabatt"},          {"F9", "Subtotal"},   {"F10", "Kontant"},        {"F11", "Bank"},
    {"F12", "Annen bet.form."}, {"Del", "Sletter linje"},
};

std::unique_ptr<FrmKeyHelp> window;

} // namespace

FrmKeyHelp::FrmKeyHelp() : Form(QStringLiteral("frmKeyHelp"), QStringLiteral("Hurtigtaster"))
{
    QString list;
    for (const auto &key : Keys)
        list += QString::fromUtf8(key[0]) + u'\t' + QString::fromUtf8(key[1]) + QStringLiteral("\r\n");
    Text1.setMultiLine(true);
    Text1.setLocked(true);
    Text1.setText(list);
    cmdOK.setTabIndex(0);
    Text1.setTabIndex(1);
    setKeyPreview(true);
    connectHandlers();
}

void FrmKeyHelp::cmdOK_Click()
{
    Hide();
}

bool FrmKeyHelp::hasKeyRule(int keyCode, int shift) const
{
    (void)shift;
    return keyCode == vbKeyEscape;
}

void FrmKeyHelp::Form_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    (void)Shift;
    if (KeyCode == vbKeyEscape)
        Hide();
}

FrmKeyHelp &frmKeyHelp()
{
    if (!window || window->isUnloaded())
        window = std::make_unique<FrmKeyHelp>();
    return *window;
}

} // namespace br
