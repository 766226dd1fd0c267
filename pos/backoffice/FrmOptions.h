#pragma once

#include "backoffice/OptionsCounters.h"
#include "backoffice/OptionsRecord.h"
#include "form/Form.h"

#include <QHash>

#include <utility>
#include <vector>

namespace br {

// The settings dialog "Instillinger...": the one settings row on four pages
// (Diverse, Tekster, Database, Regnskap). OK is the default button.
// Every control that edits a column is named in the settings table
// (OptionsRecord.h), which loads and saves them; OK checks every number
// field (OptionsCounters.h), two combinations of the typed values and the
// length of the receipt's texts before it saves anything. The receipt's eleven head
// and foot lines take no more characters than a receipt prints
// (ReceiptTextWidth).
class FrmOptions : public Form
{
public:
    FrmOptions();

    // The four pages, and on "Database" the six queries. Each page's
    // controls are declared below in the order they stand on the screen,
    // top to bottom and column by column, which is the order of Tab.
    BR_CONTROL(TabStrip, tabs, {"&Diverse", "&Tekster", "D&atabase", "&Regnskap"});
    BR_CONTROL(TabStrip, queryTabs, {"&Produkter", "Pr&iser", "&Kunder", "&Struktur", "Str&ekkoder", "Se&lgere"});

    // --- Diverse ---
    BR_CONTROL(CheckBox, CheckAutoNewLine, "Linjen skal nullstilles etter registrering");
    BR_CONTROL(CheckBox, CheckMandatorySelBuy, "Operatør må legges inn mellom hvert salg.");
    BR_CONTROL(CheckBox, CheckSelBuyPwd, "Bruke passord på operatører?");
    BR_CONTROL(CheckBox, CheckNarrowPrint, "Oppsett spesielt for smal skriver (termo- eller nåleskriver)");
    BR_CONTROL(CheckBox, CheckViewCostPrice, "Kostpris skal være synlig i produkt");
    BR_CONTROL(CheckBox, CheckDynamicFindProduct, "Dynamisk søk på produkter (hente produkt fortløpende)");
    BR_CONTROL(CheckBox, CheckProductNotFound, "Melding når man ikke finner produkter?");
    BR_CONTROL(ComboBox, ComboRoundOff);
    BR_CONTROL(ComboBox, ComboRoundOffPrice);
    BR_CONTROL(TextBox, tbRateEUR);
    BR_CONTROL(TextBox, tbRateUSD);
    // Frame "Skriveroppsett".
    BR_CONTROL(TextBox, tbReceiptDestination);
    BR_CONTROL(TextBox, tbReceiptCopies);
    BR_CONTROL(TextBox, tbInvoiceDestination);
    BR_CONTROL(TextBox, tbInvoiceCopies);
    BR_CONTROL(TextBox, tbReceiptPrinter);
    BR_CONTROL(CommandButton, btReceiptPrinterSetup, "...");
    BR_CONTROL(CommandButton, btBlank1, "Blank");
    BR_CONTROL(TextBox, tbDefaultPrinter);
    BR_CONTROL(CommandButton, btDefaultPrinterSetup, "...");
    BR_CONTROL(CommandButton, btBlank2, "Blank");
    BR_CONTROL(CommandButton, btSuperuser, "Sett passord for superbruker");
    BR_CONTROL(CommandButton, btAdministrator, "Sett passord for administrator");
    BR_CONTROL(CommandButton, btFgColor, "Forgrunnsfarge");
    BR_CONTROL(CommandButton, btBgColor, "Bakgrunn");
    // The sale screen's two colours: its text colour and its background.
    BR_CONTROL(TextBox, tbColorSample, "Dette er et \neksempel på tekst");

    // --- Tekster ---
    BR_CONTROL(TextBox, tbTopText1);
    BR_CONTROL(TextBox, tbTopText2);
    BR_CONTROL(TextBox, tbTopText3);
    BR_CONTROL(TextBox, tbTopText4);
    BR_CONTROL(TextBox, tbTotalText1);
    BR_CONTROL(TextBox, tbTotalText2);
    BR_CONTROL(TextBox, tbTotalText3);
    BR_CONTROL(TextBox, tbTotalText4);
    BR_CONTROL(TextBox, tbTotalText5);
    BR_CONTROL(TextBox, tbTotalText6);
    BR_CONTROL(TextBox, tbTotalText7);
    BR_CONTROL(TextBox, tbTotalText);
    BR_CONTROL(TextBox, tbCompanyInfo);
    // Frame "Citizen".
    BR_CONTROL(CheckBox, CheckMetoDisplaySetup, "Oppsett for Citizen display?");
    BR_CONTROL(CheckBox, CheckMetoPrinterSetup, "Oppsett for Citizen printer?");
    BR_CONTROL(CheckBox, CheckMetoDrawerSetup, "Oppsett for Citizen skuff?");
    BR_CONTROL(TextBox, tbMetoDisplayCommPort);
    BR_CONTROL(TextBox, tbMetoDrawerCommPort);
    BR_CONTROL(CheckBox, CheckCreditToWinPrinter, "Kredittsalg til Windows skriver?");
    BR_CONTROL(CheckBox, CheckEpson, "Oppsett for Epson TM-J2000");

    // --- Database ---
    BR_CONTROL(TextBox, tbConnectStringOLEDB);
    BR_CONTROL(CommandButton, btTestConnection, "Test");
    BR_CONTROL(TextBox, tbConnectString); // hidden
    BR_CONTROL(TextBox, tbProductImportQuery);
    BR_CONTROL(TextBox, tbProductSort);
    BR_CONTROL(TextBox, tbPriceImportQuery);
    BR_CONTROL(TextBox, tbCustomerImportQuery);
    BR_CONTROL(TextBox, tbCustomerSort);
    BR_CONTROL(TextBox, tbSubProductsImportQuery); // disabled, tied to no column
    BR_CONTROL(TextBox, tbScanCodeImportQuery);
    BR_CONTROL(TextBox, tbSelBuyImportQuery);

    // --- Regnskap ---
    BR_CONTROL(TextBox, tbDeptNo);
    BR_CONTROL(TextBox, tbStockNo);
    BR_CONTROL(CheckBox, CheckCreditToOrder, "Skal kreditsalg overføres til ordre?");
    BR_CONTROL(CheckBox, CheckGrossPrices, "Bruttopriser benyttes i regnskapssystemet:");
    BR_CONTROL(TextBox, tbSalesAccount);
    BR_CONTROL(TextBox, tbDebitCostAccount);
    BR_CONTROL(TextBox, tbCreditCostAccount);
    BR_CONTROL(TextBox, tbDifferenceAccount);
    BR_CONTROL(TextBox, tbVariationAccount);
    BR_CONTROL(TextBox, tbDefaultCustomerID);
    BR_CONTROL(TextBox, tbDefaultVATCode);
    BR_CONTROL(TextBox, tbDefaultVATRate);
    BR_CONTROL(TextBox, tbNextDayEndNo);
    BR_CONTROL(TextBox, tbNextReceiptNo);
    BR_CONTROL(TextBox, tbNextVoucherNo);
    BR_CONTROL(TextBox, tbNextCustomerNo);
    BR_CONTROL(TextBox, tbDayEndCmd);
    BR_CONTROL(TextBox, tbCashBalance);
    BR_CONTROL(CheckBox, CheckProjectRef, "Bruk prosjekt på kredittsalg?");
    BR_CONTROL(CheckBox, CheckYourRef, "Bruk 'Kundens referanse' på kredittsalg?");
    BR_CONTROL(CheckBox, CheckCostAccounting, "Bilagsføring av solgte vares kost?");
    BR_CONTROL(CheckBox, CheckDetailedCustomerTransactions, "Reskontroføring av kontantsalg?");
    BR_CONTROL(TextBox, tbDetailedCustomerTransactionsAccount);
    BR_CONTROL(TextBox, tbOrdTp);
    BR_CONTROL(TextBox, tbVoTp);
    // Frame "Betalingsmidler", row by row: Kontanter, Bank, Kreditt, the
    // seven payment keys, the IOU.
    BR_CONTROL(TextBox, tbCashAccount);
    BR_CONTROL(TextBox, tbBankAccount);
    BR_CONTROL(CheckBox, CheckBankRef);
    BR_CONTROL(CheckBox, CheckCashRef);
    BR_CONTROL(TextBox, tbCard1Name);
    BR_CONTROL(TextBox, tbCard1Account);
    BR_CONTROL(CheckBox, CheckCard1Ref);
    BR_CONTROL(TextBox, tbCard2Name);
    BR_CONTROL(TextBox, tbCard2Account);
    BR_CONTROL(CheckBox, CheckCard2Ref);
    BR_CONTROL(TextBox, tbCard3Name);
    BR_CONTROL(TextBox, tbCard3Account);
    BR_CONTROL(CheckBox, CheckCard3Ref);
    BR_CONTROL(TextBox, tbCard4Name);
    BR_CONTROL(TextBox, tbCard4Account);
    BR_CONTROL(CheckBox, CheckCard4Ref);
    BR_CONTROL(TextBox, tbCard5Name);
    BR_CONTROL(TextBox, tbCard5Account);
    BR_CONTROL(CheckBox, CheckCard5Ref);
    BR_CONTROL(TextBox, tbCard6Name);
    BR_CONTROL(TextBox, tbCard6Account);
    BR_CONTROL(CheckBox, CheckCard6Ref);
    BR_CONTROL(TextBox, tbCard7Name);
    BR_CONTROL(TextBox, tbCard7Account);
    BR_CONTROL(CheckBox, CheckCard7Ref);
    BR_CONTROL(TextBox, tbIOUName);
    BR_CONTROL(TextBox, tbIOUAccount);
    BR_CONTROL(CheckBox, CheckIOURef);
    BR_CONTROL(TextBox, tbSAPSalesPriceList);
    BR_CONTROL(TextBox, tbSAPCostPriceList);
    BR_CONTROL(CheckBox, CheckBaxi, "Integrasjon med bankterminal (BAXI)? (Kort merket * vil fremdeles behandles manuelt)");
    BR_CONTROL(TextBox, tbBackupCmd);

    BR_CONTROL(CommandButton, cmdOK, "&OK");
    BR_CONTROL(CommandButton, cmdCancel, "&Cancel");

    // Fills every control from the current row of rsOptions, which stays
    // where it is.
    void Form_Load() override;
    // Writes the controls to the row in one update, then brings the sale
    // screen up to date: the payment-key menus and the look-up mode, the
    // Options cursor moved to the row again, the colours, the card-terminal
    // switch, and the default customer of a sale on the screen that still
    // has the old one (FollowDefaultCustomer). A refused update
    // ("Innstillingene ble ikke lagret." with the engine's number and text)
    // leaves the row and the sale screen as they were: false.
    bool SetOptions();

    // What the controls show, by column, as the settings table reads it.
    OptionsContents contents() const;

    // Refuses a number field that holds no number its column takes (named
    // by its label, the focus on its box), a default customer the register
    // does not hold, two combinations of the typed values, then a receipt text
    // longer than a receipt prints (one stored before, named by its field and
    // line), then saves and closes; a refusal or a refused save keeps the
    // dialog open.
    BR_HANDLER(cmdOK_Click);
    // Closes without saving.
    BR_HANDLER(cmdCancel_Click);
    // Ticked: the eleven receipt lines are edited; otherwise the two
    // cash-note boxes.
    BR_HANDLER(CheckNarrowPrint_Click);
    // Ask for a new password, masked and twice, and store its hash at once,
    // whatever becomes of the dialog. Cancel changes nothing; a blank answer
    // removes the superuser's password and is refused for the
    // administrator, whom a blank password would lock out.
    BR_HANDLER(btSuperuser_Click);
    BR_HANDLER(btAdministrator_Click);
    // Pick the receipt printer (btReceiptPrinterSetup) or the general
    // printer (btDefaultPrinterSetup) among the print system's queues and
    // store it at once: the queue's name, its device URI as the port and its
    // make and model as the driver. The queue becomes the program's current
    // printer. A cancelled choice changes nothing.
    BR_HANDLER(btReceiptPrinterSetup_Click);
    BR_HANDLER(btDefaultPrinterSetup_Click);
    // Clear the stored receipt printer (btBlank1) or general printer
    // (btBlank2) at once: one blank in its name, port and driver.
    BR_HANDLER(btBlank1_Click);
    BR_HANDLER(btBlank2_Click);
    // Tries the accounting connection string as typed (the stored password
    // where the mask stands, asked for where none is stored) with a 2-second
    // login; stores nothing.
    BR_HANDLER(btTestConnection_Click);
    // Pick the sample's text or background colour; only OK stores them, and
    // a cancelled choice leaves the sample as it was.
    BR_HANDLER(btFgColor_Click);
    BR_HANDLER(btBgColor_Click);

    // The accounting connection string as typed, each password still shown
    // as "***" given back the stored one of its attribute (or the one the
    // operator gave when asked), so an edit of the masked text never stores
    // the mask.
    QString typedConnectString() const;

    // The label a number field is named by in a refusal: a payment row's
    // account after the row's name when it has one.
    QString numberFieldLabel(const OptionsNumberField &field) const;

private:
    void showContents(const OptionsContents &contents);
    void setPassword(const QString &column, const QString &who, bool blankAllowed);
    // Writes columns of the row at once, whatever becomes of the dialog; a
    // refused update is reported and leaves the row as it was: false.
    bool storeAtOnce(const std::vector<std::pair<QString, Value>> &values);
    void choosePrinter(const QString &prefix, TextBox &nameBox);
    void storePrinter(const QString &prefix, const QString &name, const QString &port, const QString &driver,
                      TextBox &nameBox);

    // Asks, masked, for each password the typed string holds as "***" where
    // the stored string has none (an attribute renamed or added): false when
    // the operator cancels, the keys then in the connection string.
    bool askMaskedSecrets();

    // The stored connection string, and the passwords given when asked (by
    // attribute, upper case).
    QString m_storedConnectString;
    QHash<QString, QString> m_typedSecrets;
};

// Opens the settings dialog modally when the settings row exists; a
// missing row is reported and nothing opens.
void ShowOptionsDialog();

} // namespace br
