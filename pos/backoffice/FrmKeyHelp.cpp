/*
 * Joins a constant table of key names and meanings into one read-only text and shows it in a
 * window that a file-level pointer owns. The text is built once, in the constructor. After that,
 * OK and Esc only hide the window, and frmKeyHelp() hands out the same object until something
 * unloads it.
 */
#include "backoffice/FrmKeyHelp.h"


#include <memory>

namespace br {

namespace {

// Every key the sale screen takes: its hot keys first, then the keys of
// the payments, the sale documents and the menus.
const char *const Keys[][2] = {
    {"Esc", "Avbryt/annuler"},
    {"F1", "Hjelp"},
    {"F2", "Søk på produkt"},
    {"F3", "Søk på kundenavn"},
    {"F4", "Start salg"},
    {"F5", "Angre forrige salg"},
    {"F6", "Antall"},
    {"F7", "Pris"},
    {"F8", "Rabatt"},
    {"F9", "Subtotal"},
    {"F10", "Kontant"},
    {"F11", "Bank"},
    {"F12", "Annen bet.form."},
    {"Del", "Sletter linje"},
    {"Alt+F7", "Kostpris"},
    {"Alt+K", "Til kvitteringen (Enter krediterer valgt linje)"},
    {"Alt+O", "Operatør"},
    {"Alt+H", "Søk i åpne ordre"},
    {"Alt+T", "Hent ordre fra regnskapssystemet"},
    {"Alt+V", "Varemottak"},
    {"Ctrl+F1", "Kort 1"},
    {"Ctrl+F2", "Kort 2"},
    {"Ctrl+F3", "Kort 3"},
    {"Ctrl+F4", "Kort 4"},
    {"Ctrl+F5", "Kort 5"},
    {"Ctrl+F6", "Kort 6"},
    {"Ctrl+F7", "Kort 7"},
    {"Ctrl+F9", "Totalrabatt i kroner"},
    {"Ctrl+Shift+F9", "Totalrabatt i %"},
    {"Ctrl+F10", "Forskuddsbetaling"},
    {"Ctrl+F11", "Tilgodelapp"},
    {"Ctrl+F12", "Betaling av faktura"},
    {"Ctrl+R", "Belast rom"},
    {"Ctrl+A", "Hent romregning"},
    {"Ctrl+S", "Serienummer"},
    {"Ctrl+P", "Kopi av tidligere bong"},
    {"Ctrl+T", "Lagre som tilbudsordre"},
    {"Ctrl+U", "Lagre som utlånsordre"},
    {"Ctrl+M", "Varemottak (innkjøpsordre)"},
    {"Ctrl+H", "Hent frem et lagret tilbud"},
    {"Ctrl+Y", "Rekalkulere hele salget"},
    {"Ctrl+E", "Oppslag i alle transaksjoner"},
    {"Ctrl+X", "Avslutt"},
};

// Empty until the first call of frmKeyHelp(), which is where the window is made.
std::unique_ptr<FrmKeyHelp> window;

} // namespace

FrmKeyHelp::FrmKeyHelp() : Form(QStringLiteral("frmKeyHelp"), QStringLiteral("Hurtigtaster"))
{
    // The table's texts are UTF-8, so "Søk" needs fromUtf8 to keep its letter. One pair gives
    // "F6", a tab, "Antall" and a line break.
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
    // Names the same key that Form_KeyDown acts on, whatever the shift state; change the two
    // together.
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
    // Making a new window destroys the unloaded one, so a reference kept from an earlier call is
    // no longer valid then.
    if (!window || window->isUnloaded())
        window = std::make_unique<FrmKeyHelp>();
    return *window;
}

} // namespace br
