/*
 * Moves the settings between the Options row behind the shared cursor and the controls of a tabbed
 * dialog, guided by optionsColumns(), which pairs a column with a control. Form_Load fills the
 * controls through showContents(); cmdOK_Click runs its checks, asks for missing connection
 * passwords and lets SetOptions() save what contents() collects. Passwords and printer choices go
 * another way: storeAtOnce() writes them as soon as they are given, so Cancel does not take them
 * back. The connection string is shown masked while its stored form waits in
 * m_storedConnectString.
 */
#include "backoffice/FrmOptions.h"

#include "backoffice/OptionsCounters.h"

#include "accounting/AccountingConnection.h"
#include "base/Helpers.h"
#include "base/Password.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/DbError.h"
#include "devices/Printer.h"
#include "devices/ReceiptPrinter.h"
#include "print/PrintSystem.h"
#include "prompt/OperatorPrompt.h"
#include "sale/CustomerEntry.h"
#include "sale/FrmMain.h"

namespace br {

namespace {

// Reads an exchange rate box for the rounding check in cmdOK_Click, which only asks whether the
// rate differs from 0.
double zeroRuleNumber(const TextBox &box)
{
    return NullToZero(Value(box.text())).toDouble();
}

// The receipt's head and foot lines as the tab "Tekster" names them.
struct ReceiptTextBox
{
    // A pointer to member, so the table can be constant and exist without a window; this->*box
    // gives the control of the dialog at hand.
    TextBox FrmOptions::*box;
    // UTF-8 text for the refusal in cmdOK_Click, which puts the line number after it.
    const char *field;
    int line;
};

// Used twice: the constructor limits typing in these boxes, and cmdOK_Click measures what they
// hold. A further line box belongs both here and in the list in CheckNarrowPrint_Click.
constexpr ReceiptTextBox ReceiptTextBoxes[] = {
    {&FrmOptions::tbTopText1, "Overskrift på kvittering", 1},
    {&FrmOptions::tbTopText2, "Overskrift på kvittering", 2},
    {&FrmOptions::tbTopText3, "Overskrift på kvittering", 3},
    {&FrmOptions::tbTopText4, "Overskrift på kvittering", 4},
    {&FrmOptions::tbTotalText1, "Tekst på kvittering", 1},
    {&FrmOptions::tbTotalText2, "Tekst på kvittering", 2},
    {&FrmOptions::tbTotalText3, "Tekst på kvittering", 3},
    {&FrmOptions::tbTotalText4, "Tekst på kvittering", 4},
    {&FrmOptions::tbTotalText5, "Tekst på kvittering", 5},
    {&FrmOptions::tbTotalText6, "Tekst på kvittering", 6},
    {&FrmOptions::tbTotalText7, "Tekst på kvittering", 7},
};

} // namespace

FrmOptions::FrmOptions() : Form(QStringLiteral("frmOptions"), QStringLiteral("Instillinger..."))
{
    for (TextBox *box : {&tbTotalText, &tbCompanyInfo, &tbProductImportQuery, &tbPriceImportQuery,
                         &tbCustomerImportQuery, &tbSubProductsImportQuery, &tbScanCodeImportQuery,
                         &tbSelBuyImportQuery, &tbColorSample})
        box->setMultiLine(true);
    // The two printer boxes are not typed in; storePrinter() fills them after a choice among the
    // installed queues.
    tbReceiptPrinter.setEnabled(false);
    tbDefaultPrinter.setEnabled(false);
    tbSubProductsImportQuery.setEnabled(false);
    tbConnectString.setVisible(false);
    tbColorSample.setFontName(QStringLiteral("Arial"));
    tbColorSample.setLocked(true);
    // A receipt line takes no more than the receipt prints.
    for (const ReceiptTextBox &line : ReceiptTextBoxes)
        (this->*line.box).setMaxLength(ReceiptTextWidth);

    tbColorSample.setTabStop(false);
    tabs.putOnPage(0, CheckAutoNewLine, tbColorSample);
    tabs.putOnPage(1, tbTopText1, CheckEpson);
    tabs.putOnPage(2, tbConnectStringOLEDB, tbConnectString);
    tabs.putOnPage(2, {&queryTabs});
    queryTabs.putOnPage(0, tbProductImportQuery, tbProductSort);
    queryTabs.putOnPage(1, {&tbPriceImportQuery});
    queryTabs.putOnPage(2, tbCustomerImportQuery, tbCustomerSort);
    queryTabs.putOnPage(3, {&tbSubProductsImportQuery});
    queryTabs.putOnPage(4, {&tbScanCodeImportQuery});
    queryTabs.putOnPage(5, {&tbSelBuyImportQuery});
    tabs.putOnPage(3, tbDeptNo, tbBackupCmd);

    // Tab order follows the order in which controls() gives the controls. Tab strips are passed
    // over and use up no number, so the sequence has no gaps.
    int tab = 0;
    for (Control *c : controls())
        if (!dynamic_cast<TabStrip *>(c))
            c->setTabIndex(tab++);
    setDefaultButton(&cmdOK);
    setCancelButton(&cmdCancel);
    connectHandlers();
}

void FrmOptions::Form_Load()
{
    // Both lists are emptied first, so a second load does not double their items, and they are
    // filled before showContents() selects an entry by its index.
    ComboRoundOff.Clear();
    for (const QString &item : roundOffItems())
        ComboRoundOff.AddItem(item);
    ComboRoundOffPrice.Clear();
    for (const QString &item : roundOffPriceItems())
        ComboRoundOffPrice.AddItem(item);
    OptionsContents contents = loadOptions(*gs().rsOptions);
    // The password inside the connection string is not shown.
    const QString connect = QStringLiteral("ConnectStringOLEDB");
    // Kept unmasked, because typedConnectString() needs it to put the passwords back where the box
    // still shows a mask.
    m_storedConnectString = contents.value(connect).toText();
    // Passwords typed since an earlier load do not carry over to the string just read.
    m_typedSecrets.clear();
    contents.insert(connect, Value(maskedConnectString(m_storedConnectString)));
    showContents(contents);
    // Setting the box runs its rule only when its value changes.
    CheckNarrowPrint_Click();
}

void FrmOptions::showContents(const OptionsContents &contents)
{
    // Columns and controls are matched by name through the table, so a setting shown in a text
    // box, check box or combo box needs a row there and no code here.
    for (const OptionsColumn &column : optionsColumns()) {
        const Value content = contents.value(QString::fromLatin1(column.column));
        Control *c = control(QString::fromLatin1(column.control));
        // Colour is tested before the kind of control: such a column sets the look of its control,
        // and a text box would otherwise show the colour's number as its text.
        if (column.load == OptionsLoad::Colour) {
            const auto colour = OleColor(content.toInteger());
            column.foreground ? c->setForeColor(colour) : c->setBackColor(colour);
        } else if (auto *box = dynamic_cast<TextBox *>(c)) {
            box->setText(content.toText());
        } else if (auto *check = dynamic_cast<CheckBox *>(c)) {
            check->setValue(int(content.toInteger()));
        } else if (auto *list = dynamic_cast<ComboBox *>(c)) {
            // The setting is a position in the list, not the item's text; contents() reads it back
            // with ListIndex().
            list->setListIndex(int(content.toInteger()));
        }
    }
}

// The reverse of showContents(), and the two must agree on how each kind of control carries its
// value. A column whose control fits none of the cases is left out of the result.
OptionsContents FrmOptions::contents() const
{
    OptionsContents out;
    for (const OptionsColumn &column : optionsColumns()) {
        const QString name = QString::fromLatin1(column.column);
        const Control *c = control(QString::fromLatin1(column.control));
        if (column.load == OptionsLoad::Colour) {
            const auto colour = column.foreground ? c->foreColor() : c->backColor();
            // A control without a colour of its own gives the column's nullColour.
            out.insert(name, Value(qint64(colour.value_or(column.nullColour))));
        } else if (c == &tbConnectStringOLEDB) {
            // Tested ahead of the ordinary text box case, which would hand on the mask in place of
            // the password.
            out.insert(name, Value(typedConnectString()));
        } else if (const auto *box = dynamic_cast<const TextBox *>(c)) {
            out.insert(name, Value(box->text()));
        } else if (const auto *check = dynamic_cast<const CheckBox *>(c)) {
            out.insert(name, Value(check->value()));
        } else if (const auto *list = dynamic_cast<const ComboBox *>(c)) {
            out.insert(name, Value(list->ListIndex()));
        }
    }
    return out;
}

bool FrmOptions::SetOptions()
{
    GlobalState &g = gs();
    // Read before saveOptions() overwrites it: FollowDefaultCustomer() needs the old number to
    // tell whether the sale on the screen still uses it.
    const Value previousDefaultCustomer = g.rsOptions->value(QStringLiteral("DefaultCustomerID"));
    try {
        saveOptions(*g.rsOptions, contents(), g.UseSAP);
    } catch (const DbError &e) {
        msgBox(QStringLiteral("Innstillingene ble ikke lagret.\n%1 %2").arg(e.number()).arg(e.description()),
               MsgIcon::Critical, g.AppTitle);
        // Ends before anything is passed on to the sale screen, and the false makes cmdOK_Click
        // keep the window open with the operator's entries.
        return false;
    }
    g.UseDynamicFindProduct = CheckDynamicFindProduct.value() == 1;
    FrmMain &main = frmMain();
    main.SetupMenu();
    RefreshOptionsCursor();
    main.SetColors();
    // What the sale screen took from the settings holds from the next thing
    // it governs: the card terminal from the next card payment, the default
    // customer from the sale on the screen when that still has the old one.
    g.BAXIEnabled = g.rsOptions->value(QStringLiteral("BAXI")).toInteger() == -1;
    FollowDefaultCustomer(previousDefaultCustomer);
    return true;
}

// The checks run in a fixed order and the first refusal ends the click, so the operator gets one
// message at a time and the row is not written until all of them have passed.
void FrmOptions::cmdOK_Click()
{
    const QString &title = gs().AppTitle;
    // A number field takes only a number its column holds: a letter typed
    // for a digit would otherwise be stored as another number (or 0), and
    // a counter the till cannot advance would stop every sale or day-end.
    for (const OptionsNumberField &field : optionsNumberFields()) {
        // Each row of optionsNumberFields() must name a TextBox of this form, since the result is
        // used directly.
        auto *box = dynamic_cast<TextBox *>(control(QString::fromLatin1(field.control)));
        const QString refusal = numberFieldRefusal(field, numberFieldLabel(field), box->text(), gs().UseSAP);
        // An empty text means that the field is accepted.
        if (!refusal.isEmpty()) {
            msgBox(refusal, MsgIcon::Critical, title);
            moveFocus(box);
            return;
        }
    }
    // A sale is never booked on a customer the register does not hold.
    if (const QString customer = tbDefaultCustomerID.text().trimmed();
        !customer.isEmpty() && !CustomerExists(customer)) {
        // The single arg() call fills both places marked %1.
        msgBox(QStringLiteral("'Standard kundenummer' er %1, men kunde %1 finnes ikke i kunderegisteret, og "
                              "kontantsalgene ville bli bokført på den.\n"
                              "Skriv nummeret på en kunde som finnes, eller la feltet stå tomt.")
                   .arg(customer),
               MsgIcon::Critical, title);
        moveFocus(&tbDefaultCustomerID);
        return;
    }
    if (CheckProductNotFound.value() == 1 && CheckDynamicFindProduct.value() == 1) {
        msgBox(QStringLiteral("'Dynamisk søk' og 'Melding når produkt ikke finnes' lar seg ikke kombinere."),
               MsgIcon::Critical, title);
        return;
    }
    // Index 0 counts as no rounding. Any other index is refused as soon as one rate is not 0:
    // index 2 with a EUR rate of 11 and a USD rate of 0 is refused, while index 0 with the same
    // rates passes.
    if (ComboRoundOff.ListIndex() != 0 && (zeroRuleNumber(tbRateEUR) != 0 || zeroRuleNumber(tbRateUSD) != 0)) {
        msgBox(QStringLiteral("Man kan ikke ha avrunding av totaler i tillegg til valutahåndtering\n"
                              "da det kan føre til problemer med total og mottak av betalingsmiddel."),
               MsgIcon::Critical, title);
        return;
    }
    // A text stored before it was held to the receipt's width would be left
    // off every receipt.
    for (const ReceiptTextBox &line : ReceiptTextBoxes) {
        const TextBox &box = this->*line.box;
        // Spaces at either end are not counted, so a text that fits once trimmed is accepted.
        const qsizetype length = box.text().trimmed().size();
        if (length <= ReceiptTextWidth)
            continue;
        QString text = QStringLiteral("%1, linje %2, er %3 tegn lang, men kvitteringen har bare plass til %4 tegn.\n"
                                      "Gjør teksten kortere.")
                           .arg(QString::fromUtf8(line.field))
                           .arg(line.line)
                           .arg(length)
                           .arg(ReceiptTextWidth);
        // These boxes are open for typing only while CheckNarrowPrint is ticked, so a text that is
        // too long in a closed box needs the hint on how to reach it.
        if (!box.enabled())
            text += QStringLiteral("\nFeltet kan endres når '%1' er krysset av.").arg(CheckNarrowPrint.caption());
        msgBox(text, MsgIcon::Critical, title);
        return;
    }
    // Must come before SetOptions(), because contents() uses the answers when it builds the
    // connection string. Coming after the other checks, it asks for no password while a field is
    // still refused.
    if (!askMaskedSecrets())
        return;
    if (SetOptions())
        unload();
}

QString FrmOptions::numberFieldLabel(const OptionsNumberField &field) const
{
    // Some fields have a second box with a name for the account. If that box holds "Gavekort", the
    // refusal speaks of "Konto for Gavekort"; a blank box, or a field without one, falls back to
    // the fixed label. The name is read as it stands on the screen, saved or not.
    if (field.nameControl) {
        const auto *name = dynamic_cast<const TextBox *>(control(QString::fromLatin1(field.nameControl)));
        if (name && !name->text().trimmed().isEmpty())
            return QStringLiteral("Konto for %1").arg(name->text().trimmed());
    }
    return QString::fromUtf8(field.label);
}

// Edits in the controls reach the row only through SetOptions(), so they are dropped by closing
// without calling it.
void FrmOptions::cmdCancel_Click()
{
    RefreshOptionsCursor();
    unload();
}

// The two ways of giving receipt texts exclude each other: ticked opens the single lines, unticked
// the two larger boxes. Closing a box leaves its text in place, and contents() does not ask
// whether a box is enabled.
void FrmOptions::CheckNarrowPrint_Click()
{
    const bool narrow = CheckNarrowPrint.value() == 1;
    tbTotalText.setEnabled(!narrow);
    tbCompanyInfo.setEnabled(!narrow);
    for (TextBox *line : {&tbTopText1, &tbTopText2, &tbTopText3, &tbTopText4, &tbTotalText1, &tbTotalText2,
                          &tbTotalText3, &tbTotalText4, &tbTotalText5, &tbTotalText6, &tbTotalText7})
        line->setEnabled(narrow);
}

void FrmOptions::btSuperuser_Click()
{
    setPassword(QStringLiteral("SuperuserPWD"), QStringLiteral("superbruker"), true);
}

void FrmOptions::btAdministrator_Click()
{
    setPassword(QStringLiteral("AdministratorPWD"), QStringLiteral("administrator"), false);
}

// Asks until two entries agree. Leaving either question ends the method with the stored password
// unchanged. A blank is accepted for the superuser and refused for the administrator.
void FrmOptions::setPassword(const QString &column, const QString &who, bool blankAllowed)
{
    const QString &title = gs().AppTitle;
    QString stored;
    for (;;) {
        const auto first = prompt().inputBox(QStringLiteral("Passord for %1:").arg(who), ProgramTitle, QString(), true);
        if (!first)
            return;
        const QString typed = NullToSpace(Value(*first));
        if (trimSpaces(typed).isEmpty()) {
            if (blankAllowed) {
                // EncodePassword gives "" for a blank; one space is "no password".
                stored = QStringLiteral(" ");
                // A blank is not asked for a second time, as there is no typing to compare.
                break;
            }
            msgBox(QStringLiteral("Passordet kan ikke være blankt."), MsgIcon::Exclamation, title);
            continue;
        }
        const auto again = prompt().inputBox(QStringLiteral("Skriv passordet for %1 en gang til:").arg(who), title,
                                             QString(), true);
        if (!again)
            return;
        if (NullToSpace(Value(*again)) != typed) {
            msgBox(QStringLiteral("Passordene var ikke like. Prøv igjen."), MsgIcon::Exclamation, title);
            // Goes back to the first question, since the slip may be in either entry.
            continue;
        }
        // The entries are compared as typed; only the encoded form goes on to the row.
        stored = EncodePassword(typed);
        break;
    }
    storeAtOnce({{column, Value(stored)}});
}

bool FrmOptions::storeAtOnce(const std::vector<std::pair<QString, Value>> &values)
{
    Recordset &options = *gs().rsOptions;
    try {
        // All values go in between one Edit() and one Update(), so a printer's name, port and
        // driver are stored together or not at all.
        options.Edit();
        for (const auto &[column, value] : values)
            options.setValue(column, value);
        options.Update();
    } catch (const DbError &e) {
        // The cursor is shared with the rest of the program, so the edit begun above must be ended
        // here and its half-set values dropped.
        options.CancelUpdate();
        msgBox(QStringLiteral("Innstillingene ble ikke lagret.\n%1 %2").arg(e.number()).arg(e.description()),
               MsgIcon::Critical, gs().AppTitle);
        return false;
    }
    return true;
}

// Combines the text now in the box, the string read at loading and the answers collected by
// askMaskedSecrets(). Saving and the connection test both go through here, so they use the same
// string.
QString FrmOptions::typedConnectString() const
{
    return unmaskedConnectString(tbConnectStringOLEDB.text(), m_storedConnectString, m_typedSecrets);
}

bool FrmOptions::askMaskedSecrets()
{
    QStringList unmatched;
    // Called only for its list of the keys whose mask can be filled neither from the stored string
    // nor from earlier answers; the string it returns is not used.
    unmaskedConnectString(tbConnectStringOLEDB.text(), m_storedConnectString, m_typedSecrets, &unmatched);
    for (const QString &key : unmatched) {
        const auto answer = prompt().inputBox(
            QStringLiteral("Koblingsstrengen har '***' der passordet i '%1' skal stå, og det er ikke lagret noe "
                           "passord for '%1'.\nSkriv passordet:")
                .arg(key),
            ProgramTitle, QString(), true);
        if (!answer) {
            // False stops the save or the connection test that asked. Answers given before this
            // one stay in m_typedSecrets.
            moveFocus(&tbConnectStringOLEDB);
            return false;
        }
        // Filed under its key, so that typedConnectString() can put it where that key's mask
        // stands.
        m_typedSecrets.insert(key, *answer);
    }
    return true;
}

void FrmOptions::btReceiptPrinterSetup_Click()
{
    choosePrinter(QStringLiteral("ReceiptPrinter"), tbReceiptPrinter);
}

void FrmOptions::btDefaultPrinterSetup_Click()
{
    choosePrinter(QStringLiteral("DefaultPrinter"), tbDefaultPrinter);
}

void FrmOptions::btBlank1_Click()
{
    // Empty texts take the place of a chosen printer: the stored name, port and driver are
    // blanked, and so is the box.
    storePrinter(QStringLiteral("ReceiptPrinter"), QString(), QString(), QString(), tbReceiptPrinter);
}

void FrmOptions::btBlank2_Click()
{
    storePrinter(QStringLiteral("DefaultPrinter"), QString(), QString(), QString(), tbDefaultPrinter);
}

void FrmOptions::choosePrinter(const QString &prefix, TextBox &nameBox)
{
    PrintSystem &system = printSystem();
    PrintSystem::QueueDetails details;
    std::optional<QString> chosen;
    try {
        const QStringList queues = system.printerNames();
        if (queues.isEmpty()) {
            msgBox(QStringLiteral("Det er ikke installert noen skrivere."), MsgIcon::Exclamation, gs().AppTitle);
            return;
        }
        // The dialog starts at the printer in use, or at the system's default when none is set.
        const QString current = Printer().DeviceName().isEmpty() ? system.defaultPrinter() : Printer().DeviceName();
        chosen = prompt().choosePrinter(QStringLiteral("Skriveroppsett"), queues, current);
        if (!chosen)
            return;
        // Fetched before anything is changed: a PrintError here leaves both the current printer
        // and the stored row as they were.
        details = system.queueDetails(*chosen);
    } catch (const PrintError &e) {
        msgBox(e.description(), MsgIcon::Exclamation, gs().AppTitle);
        return;
    }
    // Done for both setup buttons, so choosing a receipt printer also changes the current printer.
    Printer().setCurrent(*chosen);
    storePrinter(prefix, *chosen, details.deviceUri, details.makeAndModel, nameBox);
}

void FrmOptions::storePrinter(const QString &prefix, const QString &name, const QString &port,
                              const QString &driver, TextBox &nameBox)
{
    // The prefix selects the three columns: "ReceiptPrinter" gives ReceiptPrinterName,
    // ReceiptPrinterPort and ReceiptPrinterDriver.
    if (!storeAtOnce({{prefix + QLatin1String("Name"), Value(NullToSpace(Value(name)))},
                      {prefix + QLatin1String("Port"), Value(NullToSpace(Value(port)))},
                      {prefix + QLatin1String("Driver"), Value(NullToSpace(Value(driver)))}}))
        return;
    // Set only after the row was written, so a failed store leaves the former name on the screen.
    nameBox.setText(name);
}

void FrmOptions::btTestConnection_Click()
{
    const QString &title = gs().AppTitle;
    if (!askMaskedSecrets())
        return;
    bool failed = false;
    try {
        AccountingConnection test(2);
        // Tests what is in the box now, saved or not, with the masked passwords filled in.
        test.Open(typedConnectString());
        test.Close();
    } catch (const AccountingError &e) {
        failed = true;
        msgBox(QStringLiteral("Følgende feil ble rapportert fra ADO:\n\n%1 %2").arg(e.nativeCode(), e.description()),
               MsgIcon::Exclamation, title);
    }
    // The error itself has been shown already; this adds the verdict. An AccountingError from
    // Close() counts as a failed test too.
    if (failed)
        msgBox(QStringLiteral("Det ble oppdaget feil i testen. Korriger og prøv igjen."), MsgIcon::Exclamation, title);
    else
        msgBox(QStringLiteral("Koblingen fungerte OK."), MsgIcon::Information, title);
}

void FrmOptions::btFgColor_Click()
{
    // Both buttons share one colour dialog, and its title.
    if (const auto colour = prompt().chooseColor(QStringLiteral("Forgrunnsfarge"),
                                                 tbColorSample.foreColor().value_or(rgbColor(0, 0, 0))))
        tbColorSample.setForeColor(*colour);
}

void FrmOptions::btBgColor_Click()
{
    // The dialog opens at the sample's own colour, or at white when it has none. Leaving it
    // without a choice changes nothing, and a choice alters only the sample until the settings are
    // saved.
    if (const auto colour = prompt().chooseColor(QStringLiteral("Forgrunnsfarge"),
                                                 tbColorSample.backColor().value_or(rgbColor(255, 255, 255))))
        tbColorSample.setBackColor(*colour);
}

void ShowOptionsDialog()
{
    GlobalState &g = gs();
    bool hasRow = false;
    try {
        // A missing cursor, an empty table and a database error all leave hasRow false and lead to
        // the same message.
        if (Recordset *options = g.rsOptions.get()) {
            // Puts the shared cursor on its row, which Form_Load then reads from.
            options->MoveFirst();
            hasRow = !options->Eof();
        }
    } catch (const DbError &) {
    }
    if (!hasRow) {
        msgBox(QStringLiteral("Innstillingene finnes ikke i databasen (tabellen Options er tom), "
                              "så de kan ikke vises."),
               MsgIcon::Exclamation, g.AppTitle);
        return;
    }
    // A local object is enough because the show is modal; the dialog, and the unmasked connection
    // string it holds, are gone when this function returns.
    FrmOptions dialog;
    dialog.Show(true);
}

} // namespace br
