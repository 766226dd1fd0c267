/*
 * Tests the settings dialog against the row of the Options table. Load fills the controls from the
 * row; OK checks them, writes the row and then brings the globals, the sale screen and the open
 * sale into line, while a refusal leaves these as they were and the dialog open. The printer and
 * password buttons write their columns at once, without waiting for OK. A typical test sets
 * columns, opens the dialog, changes controls and clicks, then compares the stored row, the sale
 * screen and the script of expected messages.
 */
#include "backoffice/FrmOptions.h"
#include "TestHelpers.h"
#include "backoffice/OptionsRecord.h"

#include "base/Password.h"

#include "AccountingServer.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"
#include "core/GlobalState.h"
#include "db/Recordset.h"
#include "devices/Printer.h"
#include "print/PrintSystem.h"
#include "sale/FrmMain.h"
#include "salemodel/SaleModel.h"
#include "sales/SettingLabels.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>

namespace br {
namespace {

using br::test::T;

// Every test starts with one payment key named Visa, a second one without a name, and black on
// white for the colours, so a changed caption or colour on the sale screen can be told from the
// start state.
class FrmOptionsTest : public ::testing::Test
{
protected:
    FrmOptionsTest() : prompts(script)
    {
        // The sale screen is one object shared by the tests, so it is reset at both ends; captions
        // left by an earlier test would otherwise show up here.
        resetFrmMain();
        till.setOption("Card1Name", "Visa");
        till.setOption("Card2Name", " ");
        till.setOption("FgColor", 0);
        till.setOption("BgColor", 0xFFFFFF);
        // The menu and the colours are taken from the options just set, so these calls come after
        // them.
        frmMain().SetupMenu();
        frmMain().SetColors();
    }
    ~FrmOptionsTest() override { resetFrmMain(); }

    // Loads a dialog without the modal run of ShowOptionsDialog and hands it to the caller. It
    // reads the row at this moment, so options must be set before the call.
    std::unique_ptr<FrmOptions> open()
    {
        auto dialog = std::make_unique<FrmOptions>();
        dialog->Load();
        return dialog;
    }
    // Reads the column from the table itself, so a test sees what was written and not what a
    // control or cursor still holds. The name goes into the SQL text as it is and must be a plain
    // column name.
    Value stored(const char *column)
    {
        return till.scalar(QStringLiteral("SELECT %1 FROM Options").arg(QLatin1String(column)));
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
};

TEST_F(FrmOptionsTest, LoadsTheRowIntoItsControls)
{
    till.setOption("RoundOff", Value::null());
    till.setOption("RoundOffPrice", 3);
    till.setOption("AutoNewLine", 1); // 1 is not True
    till.setOption("MandatorySelBuy", 2);
    till.setOption("RateEUR", 11.5);
    till.setOption("DefaultVATCode", "mva");
    till.setOption("TopText1", "  Butikken  ");
    till.setOption("FgColor", 255);
    till.setOption("BgColor", Value::null());

    const auto dialog = open();
    EXPECT_EQ(dialog->caption(), "Instillinger...");
    EXPECT_EQ(dialog->ComboRoundOff.text(), "Ingen avrunding");
    EXPECT_EQ(dialog->ComboRoundOffPrice.text(), "Nærmeste sykologiske 90 øre");
    // The two check boxes load by different rules: AutoNewLine's 1 gives an unticked box, while
    // the 2 in MandatorySelBuy comes through as 2.
    EXPECT_EQ(dialog->CheckAutoNewLine.value(), 0);
    EXPECT_EQ(dialog->CheckMandatorySelBuy.value(), 2);
    EXPECT_EQ(dialog->tbRateEUR.text(), "11,5");
    // Without UseSAP the tax code is a number, so the stored text mva shows as 0.
    EXPECT_EQ(dialog->tbDefaultVATCode.text(), "0");
    EXPECT_EQ(dialog->tbTopText1.text(), "  Butikken  ");
    EXPECT_EQ(dialog->tbCard1Name.text(), "Visa");
    // Red is the lowest byte of a stored colour: 255 is full red with no green or blue.
    EXPECT_EQ(dialog->tbColorSample.foreColor(), rgbColor(255, 0, 0));
    EXPECT_EQ(dialog->tbColorSample.backColor(), rgbColor(255, 255, 255)) << "Null shows white";
    EXPECT_FALSE(dialog->tbConnectString.visible());
    EXPECT_FALSE(dialog->tbSubProductsImportQuery.enabled());
    EXPECT_FALSE(dialog->tbReceiptPrinter.enabled());
    EXPECT_EQ(stored("TopText1"), Value("  Butikken  ")) << "loading writes nothing";
}

// Every text setting: an unset value (Null, or the blank stored for one) is
// an empty box, and what the operator types into it is stored as typed, with
// nothing before or after it. Each narrow-print state opens the boxes the
// other one locks.
TEST_F(FrmOptionsTest, AnUnsetTextIsAnEmptyBoxAndWhatIsTypedIsStoredExactly)
{
    // No longer than the narrowest of the columns.
    const QString typed = QStringLiteral("Kasse 2;PWD=hemmelig");
    // Four runs: each form of an unset value is tried with each narrow-print state, since a box
    // locked in one state can be typed into in the other.
    for (const Value &unset : {Value::null(), Value(" ")}) {
        for (const int narrow : {0, -1}) {
            SCOPED_TRACE(unset.isNull() ? "Null" : "blank");
            for (const OptionsColumn &c : optionsColumns())
                if (c.load == OptionsLoad::Text && c.save == OptionsSave::Text)
                    till.setOption(c.column, unset);
            till.setOption("NarrowPrint", narrow);
            auto dialog = open();
            std::vector<const OptionsColumn *> typedInto;
            for (const OptionsColumn &c : optionsColumns()) {
                if (c.load != OptionsLoad::Text || c.save != OptionsSave::Text)
                    continue;
                // The control is found by its name in the table; a wrong name or a control that is
                // not a text box gives null and ends the test.
                auto *box = dynamic_cast<TextBox *>(dialog->control(QString::fromLatin1(c.control)));
                ASSERT_NE(box, nullptr) << c.control;
                EXPECT_EQ(box->text(), QString()) << c.control;
                // A text column that holds a number (the department, the bank
                // account, the default customer) takes only a number.
                if (std::ranges::any_of(optionsNumberFields(), [&](const OptionsNumberField &f) {
                        return QLatin1String(f.column) == QLatin1String(c.column);
                    }))
                    continue;
                // A locked or hidden box takes no focus, so there is nothing to type into and it
                // is left out of the check after OK.
                if (!box->SetFocus())
                    continue;
                dialog->typeKeys(typed);
                EXPECT_EQ(box->text(), typed) << c.control;
                typedInto.push_back(&c);
            }
            dialog->cmdOK.click();
            ASSERT_TRUE(dialog->isUnloaded());
            // Without this floor the test would pass even if no box took the focus and nothing
            // were compared.
            EXPECT_GE(typedInto.size(), 20u);
            for (const OptionsColumn *c : typedInto)
                EXPECT_EQ(stored(c->column), Value(typed)) << c->column;
        }
    }
}

TEST_F(FrmOptionsTest, NarrowPrintSwapsTheReceiptLinesAgainstTheCashNote)
{
    for (const Value &narrow : {Value::null(), Value(0), Value(-1)}) {
        till.setOption("NarrowPrint", narrow);
        auto dialog = open();
        // Of the three values, -1 alone counts as ticked; Null and 0 both load as not ticked.
        bool ticked = narrow == Value(-1);
        // Round 0 checks the state as loaded and round 1 the one after a press, so the boxes are
        // seen to lock and unlock in both directions.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(narrow.toText().toStdString() + " round " + std::to_string(round));
            EXPECT_EQ(dialog->tbTopText1.enabled(), ticked);
            EXPECT_EQ(dialog->tbTotalText7.enabled(), ticked);
            EXPECT_EQ(dialog->tbTotalText.enabled(), !ticked);
            EXPECT_EQ(dialog->tbCompanyInfo.enabled(), !ticked);
            dialog->CheckNarrowPrint.press();
            ticked = !ticked;
        }
    }
}

TEST_F(FrmOptionsTest, OKSavesAndTheSaleScreenFollowsAtOnce)
{
    auto dialog = open();
    dialog->tbCard1Name.setText("");
    dialog->tbCard2Name.setText("Vipps");
    dialog->CheckDynamicFindProduct.setValue(1);
    dialog->tbColorSample.setBackColor(rgbColor(0, 0, 128));
    dialog->tbReceiptCopies.setText(" 2 ");
    dialog->CheckBaxi.setValue(1);

    dialog->cmdOK.click();

    EXPECT_TRUE(dialog->isUnloaded());
    // An emptied text is stored as one blank, and the key without a name then vanishes from the
    // menu.
    EXPECT_EQ(stored("Card1Name"), Value(" "));
    EXPECT_EQ(stored("ReceiptCopies").toInteger(), 2);
    EXPECT_FALSE(frmMain().mnuProcCtrlF1.visible());
    EXPECT_EQ(frmMain().mnuProcCtrlF2.caption(), "Vipps");
    EXPECT_TRUE(gs().UseDynamicFindProduct);
    EXPECT_TRUE(gs().BAXIEnabled) << "from the next card payment on";
    EXPECT_EQ(frmMain().tbProductID.backColor(), rgbColor(0, 0, 128));
    EXPECT_EQ(gs().rsOptions->value("Card2Name"), Value("Vipps")) << "the cursor reads the saved row";
}

TEST_F(FrmOptionsTest, OKRefusesTwoCombinationsBeforeItSaves)
{
    // A null refusal means that OK must save. Otherwise the text is the start of the expected
    // message, which is why some cases give a few words.
    struct Case { int dynamic, notFound, roundOff; const char *eur, *usd; const char *refusal; };
    // Rounding of totals is refused with a rate above 0 for either currency; 0, an empty box and
    // blanks count as no rate. With rounding off, as in the last case, both rates may be set.
    const Case cases[] = {
        {1, 1, 0, "0", "0", "'Dynamisk søk' og 'Melding når produkt ikke finnes' lar seg ikke kombinere."},
        {1, 1, 2, "10", "0", "'Dynamisk søk'"}, // only the first refusal shows
        {0, 0, 1, "10,5", "", "Man kan ikke ha avrunding av totaler i tillegg til valutahåndtering\n"
                              "da det kan føre til problemer med total og mottak av betalingsmiddel."},
        {0, 0, 3, "", "0,01", "Man kan ikke ha avrunding"},
        {0, 0, 1, "abc", "", "'Omregningskurs for EUR 1,00' kan ikke være 'abc'."}, // the field's own refusal first
        {0, 0, 1, "0", "  ", nullptr},
        {0, 1, 0, "9", "9", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.eur) + "/" + c.usd);
        auto dialog = open();
        dialog->tbCard1Name.setText("MasterCard");
        dialog->CheckDynamicFindProduct.setValue(c.dynamic);
        dialog->CheckProductNotFound.setValue(c.notFound);
        dialog->ComboRoundOff.setListIndex(c.roundOff);
        dialog->tbRateEUR.setText(QString::fromUtf8(c.eur));
        dialog->tbRateUSD.setText(QString::fromUtf8(c.usd));
        if (c.refusal)
            script.expectMessage(QString::fromUtf8(c.refusal), MsgResult::OK)
                .withIcon(MsgIcon::Critical)
                .withTitle("Kasse 1");

        dialog->cmdOK.click();

        // verify fails when an expected message has not come, so a save that should have been
        // refused is caught here too.
        script.verify();
        EXPECT_EQ(dialog->isUnloaded(), !c.refusal);
        EXPECT_EQ(stored("Card1Name"), Value(c.refusal ? "Visa" : "MasterCard"));
        EXPECT_EQ(frmMain().mnuProcCtrlF1.caption(), c.refusal ? "Visa" : "MasterCard");
        // An accepted case has stored MasterCard. The row and the menu go back to Visa, or the
        // next refused case would find the wrong name.
        till.setOption("Card1Name", "Visa");
        frmMain().SetupMenu();
    }
}

// The till stores each counter's next number in the same 32-bit column: a
// counter it cannot advance is refused by name, the dialog stays open on its
// box and nothing is saved.
TEST_F(FrmOptionsTest, OKRefusesACounterTheTillCannotAdvance)
{
    // saved is read for the accepted cases; a refused one is compared with the 7 stored
    // beforehand, and so leaves it empty.
    struct Case { const char *column, *box, *typed; Value saved; const char *refusal; };
    // The highest number accepted is one below the 32-bit limit: after 2147483646 the till can
    // still store 2147483647, but after that no next number fits. A text that reads as a number is
    // named as that number, so 12.5 and 1,5 appear as 12,5 and 1,5; 12abc, 0x10, +5 and 1 000 are
    // quoted as typed. A blank after 4711 is dropped.
    const Case cases[] = {
        {"NextReceiptNo", "tbNextReceiptNo", "2147483647", Value(), "'Neste bongnr.' kan ikke være 2147483647. Skriv et helt tall fra 0 til 2147483646."},
        {"NextReceiptNo", "tbNextReceiptNo", "2147483646", Value(2147483646), nullptr},
        {"NextReceiptNo", "tbNextReceiptNo", "12abc", Value(), "'Neste bongnr.' kan ikke være '12abc'. Skriv et helt tall fra 0 til 2147483646."},
        {"NextReceiptNo", "tbNextReceiptNo", "0x10", Value(), "'Neste bongnr.' kan ikke være '0x10'."},
        {"NextVoucherNo", "tbNextVoucherNo", "-1", Value(), "'Neste bilagsnr.' kan ikke være -1."},
        {"NextVoucherNo", "tbNextVoucherNo", "+5", Value(), "'Neste bilagsnr.' kan ikke være '+5'."},
        {"NextVoucherNo", "tbNextVoucherNo", "4711 ", Value(4711), nullptr},
        {"NextVoucherNo", "tbNextVoucherNo", "0", Value(0), nullptr},
        {"NextDayEndNo", "tbNextDayEndNo", "12.5", Value(), "'Neste dagsrapport' kan ikke være 12,5."},
        {"NextDayEndNo", "tbNextDayEndNo", "1,5", Value(), "'Neste dagsrapport' kan ikke være 1,5."},
        {"NextDayEndNo", "tbNextDayEndNo", "1 000", Value(), "'Neste dagsrapport' kan ikke være '1 000'."},
        {"NextCustomerNo", "tbNextCustomerNo", "99999999999", Value(), "'Neste kundenr.' kan ikke være 99999999999."},
        {"NextCustomerNo", "tbNextCustomerNo", "", Value(), "'Neste kundenr.' er tomt. Skriv et helt tall fra 0 til 2147483646."},
        {"NextCustomerNo", "tbNextCustomerNo", "  ", Value(), "'Neste kundenr.' er tomt."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed);
        // 7 is set before the dialog opens, so after a refusal the column must still hold it.
        till.setOption(c.column, 7);
        auto dialog = open();
        auto *box = dynamic_cast<TextBox *>(dialog->control(c.box));
        ASSERT_NE(box, nullptr);
        box->setText(QString::fromUtf8(c.typed));
        // A second, valid change shows that the refusal stops the whole save and not just the
        // counter.
        dialog->tbCard1Name.setText("MasterCard");
        if (c.refusal)
            script.expectMessage(QString::fromUtf8(c.refusal), MsgResult::OK)
                .withIcon(MsgIcon::Critical)
                .withTitle("Kasse 1");

        dialog->cmdOK.click();

        script.verify();
        EXPECT_EQ(dialog->isUnloaded(), !c.refusal);
        EXPECT_EQ(stored(c.column).toInteger(), c.refusal ? 7 : c.saved.toInteger());
        EXPECT_EQ(stored("Card1Name"), Value(c.refusal ? "Visa" : "MasterCard"));
        if (c.refusal) {
            EXPECT_EQ(dialog->activeControl(), box);
        }
        till.setOption("Card1Name", "Visa");
    }
}

// Every number field takes only a number its column holds. A letter typed
// for a digit is refused naming the field by its label, the dialog stays on
// the box and nothing is saved; an empty box keeps its meaning, and an
// amount takes the Norwegian form with grouped digits.
TEST_F(FrmOptionsTest, ANumberFieldRefusesTextThatIsNoNumber)
{
    struct Field
    {
        const char *box, *column, *label;
        // An amount takes a decimal comma and grouped digits, which the other fields refuse.
        bool amount;
        Value empty; // stored for an empty box
        const char *good;
        Value goodStored;
    };
    // A field whose column is a number stores 0 for an empty box; the two whose column is text
    // store a blank.
    const Field fields[] = {
        {"tbCashBalance", "CashBalance", "Kontantbeholdning", true, Value(0), "1.000", Value(1000)},
        {"tbRateEUR", "RateEUR", "Omregningskurs for EUR 1,00", true, Value(0), "11,25", Value(11.25)},
        {"tbDefaultVATRate", "DefaultVATRate", "Std. mva-sats", true, Value(0), "12,5", Value(12.5)},
        {"tbSalesAccount", "SalesAccount", "Standard salgskonto", false, Value(0), "3000", Value(3000)},
        {"tbCard1Account", "Card1Account", "Konto for Visa", false, Value(0), " 1920 ", Value(1920)},
        {"tbBankAccount", "BankAccount", "Konto for Bank", false, Value(" "), "1920", Value("1920")},
        {"tbDefaultCustomerID", "DefaultCustomerID", "Standard kundenummer", false, Value(" "), "20000", Value("20000")},
        {"tbOrdTp", "OrdTp", "Ordretype for EDI-ordre", false, Value(0), "32767", Value(32767)},
        {"tbReceiptCopies", "ReceiptCopies", "Antall kopier av kvittering", false, Value(0), "2", Value(2)},
    };
    // OK refuses a default customer that the register does not hold, and 20000 is saved below as a
    // good value, so that customer must exist.
    till.insert(T("Customers"), {{T("ID"), 20000}, {T("Name"), T("Ny kunde")}});
    // "O" for a zero, "S" for a five, a point where the comma belongs.
    const char *const texts[] = {"O", "2S", "19OO", "-5", "10.50", "", "1 500,50"};
    for (const Field &f : fields) {
        for (const char *typed : texts) {
            SCOPED_TRACE(std::string(f.box) + " \"" + typed + "\"");
            const QString text = T(typed);
            const bool isEmpty = text.isEmpty();
            // 1 500,50 is read as 1500,5, and in amounts alone. A point groups digits, as in 1.000
            // for 1000, so 10.50 is refused in an amount as well.
            const bool isGroupedAmount = text == "1 500,50" && f.amount;
            const bool refused = !isEmpty && !isGroupedAmount;
            // Set again for each text, because an empty box or a good amount overwrites it.
            till.setOption(f.column, Value(7));
            auto dialog = open();
            auto *box = dynamic_cast<TextBox *>(dialog->control(f.box));
            ASSERT_NE(box, nullptr);
            // The label Konto for Visa contains the name of the first key, so that name must
            // stand.
            dialog->tbCard1Name.setText("Visa");
            box->setText(text);
            if (refused) {
                // Whole-number fields read -5 and 10.50 as numbers and name them as -5 and 10,5;
                // an amount field quotes both as typed.
                const bool shownAsNumber = !f.amount && (text == "-5" || text == "10.50");
                const QString shown = shownAsNumber ? (text == "-5" ? T("-5") : T("10,5")) : u'\'' + text + u'\'';
                script.expectMessage(T("'%1' kan ikke være %2. Skriv et ").arg(T(f.label), shown), MsgResult::OK)
                    .withIcon(MsgIcon::Critical)
                    .withTitle("Kasse 1");
            }

            dialog->cmdOK.click();

            script.verify();
            EXPECT_EQ(dialog->isUnloaded(), !refused);
            const Value saved = stored(f.column);
            if (refused) {
                EXPECT_EQ(saved.toText().trimmed(), "7");
                EXPECT_EQ(dialog->activeControl(), box);
            } else if (isEmpty) {
                EXPECT_EQ(saved.toText(), f.empty.toText());
            } else {
                EXPECT_DOUBLE_EQ(saved.toDouble(), 1500.5);
            }
        }
        SCOPED_TRACE(std::string(f.box) + " " + f.good);
        auto dialog = open();
        dynamic_cast<TextBox *>(dialog->control(f.box))->setText(T(f.good));
        dialog->cmdOK.click();
        EXPECT_TRUE(dialog->isUnloaded());
        EXPECT_EQ(stored(f.column).toText(), f.goodStored.toText());
    }
}

// A code that the till keeps as text and the accounting system holds as a
// text code (the department; with SAP the tax code) is saved as typed on
// every road; a number field still refuses what is no number.
TEST_F(FrmOptionsTest, ACodeIsSavedAsTypedAndANumberFieldStillRefusesJunk)
{
    struct Case { bool sap; const char *box, *column, *typed, *stored, *refusal; };
    // 10.50 is a valid department: the code stays text and does not become 10,5.
    const Case cases[] = {
        {false, "tbDeptNo", "DeptNo", "AVD1", "AVD1", nullptr},
        {true, "tbDeptNo", "DeptNo", "AVD1", "AVD1", nullptr},
        {false, "tbDeptNo", "DeptNo", "Øst-2", "Øst-2", nullptr},
        {false, "tbDeptNo", "DeptNo", "10.50", "10.50", nullptr},
        {false, "tbDeptNo", "DeptNo", "", " ", nullptr},
        {true, "tbDefaultVATCode", "DefaultVATCode", "U1", "U1", nullptr},
        {false, "tbStockNo", "StockNo", "L1", nullptr, "'Lagernummer for butikken' kan ikke være 'L1'."},
        {true, "tbStockNo", "StockNo", "L1", nullptr, "'Lagernummer for butikken' kan ikke være 'L1'."},
        {true, "tbSAPSalesPriceList", "SAPSalesPriceList", "A", nullptr,
         "'Prisliste for utsalgspris (SAP)' kan ikke være 'A'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sap ? "SAP " : "Visma ") + c.box + " \"" + c.typed + "\"");
        gs().UseSAP = c.sap;
        till.setOption(c.column, Value(7));
        auto dialog = open();
        auto *box = dynamic_cast<TextBox *>(dialog->control(c.box));
        ASSERT_NE(box, nullptr);
        box->setText(T(c.typed));
        if (c.refusal)
            script.expectMessage(T(c.refusal), MsgResult::OK).withIcon(MsgIcon::Critical);

        dialog->cmdOK.click();

        script.verify();
        EXPECT_EQ(dialog->isUnloaded(), !c.refusal);
        // Trimmed here because the empty department is stored as one blank; the check below
        // compares that blank exactly.
        EXPECT_EQ(stored(c.column).toText().trimmed(), c.refusal ? T("7") : T(c.stored).trimmed());
        if (!c.refusal) {
            EXPECT_EQ(stored(c.column).toText(), T(c.stored));
        }
    }
}

// The programs' messages name a setting as this window shows it, a payment
// key's account after the key's name ("Visa") or its number (key 2's name
// is blank).
TEST_F(FrmOptionsTest, MessagesNameEachSettingByTheLabelThisWindowShows)
{
    auto dialog = open();
    int named = 0;
    for (const OptionsNumberField &field : optionsNumberFields()) {
        const QString column = QString::fromLatin1(field.column);
        // keyNameColumn gives the column that names a payment key when the setting is that key's
        // account, and an empty string for other settings.
        const QString nameColumn = keyNameColumn(column);
        const QString keyName = nameColumn.isEmpty() ? QString() : stored(nameColumn.toLatin1().constData()).toText();
        const QString label = settingLabel(column, keyName);
        if (label == QStringLiteral("'%1'").arg(column))
            continue; // a setting no message names
        SCOPED_TRACE(field.column);
        EXPECT_EQ(label, QStringLiteral("'%1'").arg(dialog->numberFieldLabel(field)));
        ++named;
    }
    EXPECT_EQ(settingLabel(QStringLiteral("Card1Account"), QStringLiteral("Visa")), T("'Konto for Visa'"));
    EXPECT_EQ(settingLabel(QStringLiteral("Card2Account"), QStringLiteral(" ")), T("'Konto for betalingsmiddel 2'"));
    // The skipped settings are not counted, so the floor of 20 catches a label table that has lost
    // its entries.
    EXPECT_GE(named, 20);
}

// With SAP Business One the tax code and the accounts are the company's
// codes, texts ("1900-01", a segmented account), saved as typed; an empty
// account box is no account.
TEST_F(FrmOptionsTest, WithSAPTheTaxCodeAndTheAccountsAreTexts)
{
    // A second till, set up for SAP, takes over from the fixture's while the test runs. The sale
    // screen is reset so that nothing built from the first one remains.
    test::TillDatabase sap(true);
    resetFrmMain();
    sap.setOption("Card1Name", "Visa");
    sap.setOption("Card1Account", "1920");
    auto dialog = open();
    dialog->tbDefaultVATCode.setText("U1");
    // The blanks around the account are dropped, as with a number, but the hyphen stays.
    dialog->tbSalesAccount.setText(" 3000-10 ");
    dialog->tbCashAccount.setText("1900-01");
    dialog->tbCard1Account.setText("");

    dialog->cmdOK.click();

    script.verify();
    EXPECT_TRUE(dialog->isUnloaded());
    // Hides the fixture's stored, which would read the other till.
    const auto stored = [&](const char *column) {
        return sap.scalar(QStringLiteral("SELECT %1 FROM Options").arg(QLatin1String(column)));
    };
    EXPECT_EQ(stored("DefaultVATCode"), Value("U1"));
    EXPECT_EQ(stored("SalesAccount"), Value("3000-10"));
    EXPECT_EQ(stored("CashAccount"), Value("1900-01"));
    // An account that was 1920 becomes Null when its box is emptied, where without SAP the column
    // would get 0.
    EXPECT_TRUE(stored("Card1Account").isNull());

    // Opened again, the window shows the codes as stored.
    dialog = open();
    EXPECT_EQ(dialog->tbCashAccount.text(), T("1900-01"));
}

// A saved default customer is the customer of the sale on the screen when
// that still has the old default (lines or not): the sale is booked on what
// the screen shows. A customer the operator chose stays, and a default the
// register does not hold is refused, so no sale is booked on it.
TEST_F(FrmOptionsTest, ASavedDefaultCustomerIsTheCustomerOfTheSaleOnTheScreen)
{
    till.insert(T("Customers"), {{T("ID"), 10000}, {T("Name"), T("Kontantkunde")}});
    till.insert(T("Customers"), {{T("ID"), 20000}, {T("Name"), T("Ny kontantkunde")}});
    struct Case { const char *shownNo, *shownName, *typed; const char *refusal; const char *after; };
    const Case cases[] = {
        {"10000", "<KONTANTSALG>", "20000", nullptr, "20000"},
        {"10000", "<KONTANTSALG>", "", nullptr, ""},                 // no default customer: none on the sale
        {"10000", "Kontantkunde", "20000", nullptr, "10000"},        // chosen by the operator
        {"123", "<KONTANTSALG>", "20000", nullptr, "123"},           // being typed
        {"10000", "<KONTANTSALG>", "30000",
         "'Standard kundenummer' er 30000, men kunde 30000 finnes ikke i kunderegisteret", "10000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.shownNo) + " " + c.shownName + " -> " + c.typed);
        // The old default is set again each time, since an accepted case has replaced it. The sale
        // counts as being on the default when its number equals this one and its name is
        // KONTANTSALG in angle brackets; 10000 under the name Kontantkunde was chosen, and 123 is
        // not the default.
        till.setOption("DefaultCustomerID", "10000");
        openSale().setText(SaleField::CustomerNo, T(c.shownNo));
        openSale().setText(SaleField::CustomerName, T(c.shownName));
        auto dialog = open();
        dialog->tbDefaultCustomerID.setText(T(c.typed));
        if (c.refusal)
            script.expectMessage(T(c.refusal), MsgResult::OK).withIcon(MsgIcon::Critical);

        dialog->cmdOK.click();

        script.verify();
        EXPECT_EQ(dialog->isUnloaded(), !c.refusal);
        EXPECT_EQ(openSale().customerNo(), T(c.after));
        if (c.refusal) {
            EXPECT_EQ(dialog->activeControl(), &dialog->tbDefaultCustomerID);
        }
    }
}

TEST_F(FrmOptionsTest, ARefusedSaveKeepsTheRowTheSaleScreenAndTheDialog)
{
    auto dialog = open();
    dialog->tbCard1Name.setText("Bankkort");
    dialog->tbColorSample.setBackColor(rgbColor(0, 128, 0));
    // The other changes are valid, so this one column makes the engine refuse the row, after the
    // dialog's own checks have passed.
    dialog->tbIOUName.setText(QString(51, QLatin1Char('x'))); // longer than its column
    script.expectMessage("Innstillingene ble ikke lagret.\n", MsgResult::OK).withIcon(MsgIcon::Critical);

    dialog->cmdOK.click();

    script.verify();
    EXPECT_FALSE(dialog->isUnloaded());
    EXPECT_EQ(stored("Card1Name"), Value("Visa"));
    EXPECT_EQ(frmMain().mnuProcCtrlF1.caption(), "Visa");
    EXPECT_EQ(frmMain().tbProductID.backColor(), rgbColor(255, 255, 255));
    // The failed edit must be cancelled on the shared cursor; left pending, it could be written by
    // a later update.
    EXPECT_EQ(gs().rsOptions->EditMode(), dbEditNone);
    ASSERT_EQ(script.messageTexts().size(), 1);
    // The second line of the message starts with the engine's error number, followed by its text.
    EXPECT_TRUE(script.messageTexts()[0].contains(QRegularExpression("^Innstillingene ble ikke lagret.\n\\d+ \\S")))
        << script.messageTexts()[0].toStdString();
}

TEST_F(FrmOptionsTest, AReceiptLineTakesNoMoreThanAReceiptPrints)
{
    till.setOption("NarrowPrint", -1);
    till.setOption("TotalText3", QString(45, QLatin1Char('y'))); // stored before the limit
    auto dialog = open();

    dialog->tbTotalText2.setText(QString());
    dialog->tbTotalText2.SetFocus();
    dialog->typeKeys(QString(45, QLatin1Char('x')));
    // Of the 45 keys the first 40 go in and the rest are dropped.
    EXPECT_EQ(dialog->tbTotalText2.text(), QString(40, QLatin1Char('x')));
    // A paste goes in as far as there is room, where the caret stood.
    dialog->tbTopText1.setText(QString(38, QLatin1Char('a')));
    // edit takes the whole new text and the caret behind the paste. The box holds 38 characters
    // and has room for 2, so of the five b two stay, and the caret moves from 15 to 12, right
    // after them.
    dialog->tbTopText1.edit(QString(10, QLatin1Char('a')) + "bbbbb" + QString(28, QLatin1Char('a')), 15);
    EXPECT_EQ(dialog->tbTopText1.text(), QString(10, QLatin1Char('a')) + "bb" + QString(28, QLatin1Char('a')));
    EXPECT_EQ(dialog->tbTopText1.selStart(), 12);
    // A longer stored text shows whole, and OK names it and saves nothing.
    EXPECT_EQ(dialog->tbTotalText3.text(), QString(45, QLatin1Char('y')));
    dialog->tbCard1Name.setText("Bankkort");
    script.expectMessage(T("Tekst på kvittering, linje 3, er 45 tegn lang, men kvitteringen har bare plass til 40 "
                           "tegn.\nGjør teksten kortere."),
                         MsgResult::OK)
        .withIcon(MsgIcon::Critical);
    dialog->cmdOK.click();
    script.verify();
    EXPECT_FALSE(dialog->isUnloaded());
    EXPECT_EQ(stored("Card1Name"), Value("Visa"));

    // 43 characters, but the three blanks at the end do not count against the 40.
    dialog->tbTotalText3.setText(QString(40, QLatin1Char('y')) + "   ");
    dialog->cmdOK.click();
    EXPECT_TRUE(dialog->isUnloaded());
    EXPECT_EQ(stored("TotalText2"), Value(QString(40, QLatin1Char('x'))));
    EXPECT_EQ(stored("Card1Name"), Value("Bankkort"));

    // With the eleven lines shut, the refusal says how to open them.
    till.setOption("NarrowPrint", 0);
    till.setOption("TopText4", QString(41, QLatin1Char('z')));
    dialog = open();
    // The box is locked with narrow print off, so the operator could not shorten its 41 characters
    // before ticking the setting that the message names.
    script.expectMessage(T("Overskrift på kvittering, linje 4, er 41 tegn lang"), MsgResult::OK);
    dialog->cmdOK.click();
    script.verify();
    EXPECT_TRUE(script.messageTexts().back().endsWith(
        T("Feltet kan endres når 'Oppsett spesielt for smal skriver (termo- eller nåleskriver)' er krysset av.")))
        << script.messageTexts().back().toStdString();
}

TEST_F(FrmOptionsTest, CancelWritesNothing)
{
    auto dialog = open();
    dialog->tbCard1Name.setText("Bankkort");
    dialog->CheckAutoNewLine.setValue(1);
    dialog->cmdCancel.click();
    EXPECT_TRUE(dialog->isUnloaded());
    EXPECT_EQ(stored("Card1Name"), Value("Visa"));
    EXPECT_EQ(frmMain().mnuProcCtrlF1.caption(), "Visa");
}

TEST_F(FrmOptionsTest, AMissingRowIsReportedAndNothingOpens)
{
    // With no row to load, the message comes instead of the dialog, and no form may stay loaded
    // behind it.
    till.db().Execute("DELETE FROM Options");
    script.expectMessage("Innstillingene finnes ikke", MsgResult::OK).withIcon(MsgIcon::Exclamation);
    ShowOptionsDialog();
    script.verify();
    EXPECT_TRUE(Form::loadedForms("frmOptions").empty());
}

TEST_F(FrmOptionsTest, TheDialogOpensModally)
{
    // The callback runs while the dialog is open and must close it, since a modal call returns
    // only after that.
    script.expectForm<FrmOptions>("frmOptions", [](FrmOptions &d) {
        EXPECT_EQ(d.tbCard1Name.text(), "Visa");
        d.cmdCancel.click();
    }).modal();
    ShowOptionsDialog();
    script.verify();
}

TEST_F(FrmOptionsTest, BlankClearsOnePrinterAtOnce)
{
    // Each of the six columns gets the same text, so the three that the button clears stand out
    // from the three it must leave.
    for (const char *column : {"ReceiptPrinterName", "ReceiptPrinterPort", "ReceiptPrinterDriver",
                               "DefaultPrinterName", "DefaultPrinterPort", "DefaultPrinterDriver"})
        till.setOption(column, "kø");
    auto dialog = open();
    EXPECT_EQ(dialog->tbReceiptPrinter.text(), "kø");
    dialog->btBlank1.click();
    // Cancel comes after the button to show that it does not bring the printer back.
    dialog->cmdCancel.click();
    EXPECT_EQ(dialog->tbReceiptPrinter.text(), "");
    for (const char *column : {"ReceiptPrinterName", "ReceiptPrinterPort", "ReceiptPrinterDriver"})
        EXPECT_EQ(stored(column), Value(" ")) << column;
    for (const char *column : {"DefaultPrinterName", "DefaultPrinterPort", "DefaultPrinterDriver"})
        EXPECT_EQ(stored(column), Value("kø")) << column;
}

// The printer buttons, over a recorded print system with a receipt queue and
// an office queue.
class FrmOptionsPrinterTest : public FrmOptionsTest
{
protected:
    FrmOptionsPrinterTest()
    {
        auto system = std::make_unique<RecordingPrintSystem>();
        system->printers = {{"EPSON_TM_T88", true, "socket://10.0.0.9:9100", "Local Raw Printer"},
                            {"Kontor", false, "ipp://kontor.local/ipp/print", ""}};
        system->defaultName = "Kontor";
        // The raw pointer is taken before the move gives the print system away; it stays good
        // until the destructor puts the old system back.
        recording = system.get();
        previous = replacePrintSystem(std::move(system));
        // A current printer picked under the old system must not carry over to this one, nor back
        // again at the end.
        resetPrinter();
        for (const char *column : {"ReceiptPrinterName", "ReceiptPrinterPort", "ReceiptPrinterDriver",
                                   "DefaultPrinterName", "DefaultPrinterPort", "DefaultPrinterDriver"})
            till.setOption(column, "gammel");
    }
    ~FrmOptionsPrinterTest() override
    {
        // The recording system that this returns is not kept and is destroyed here, so recording
        // must not be used afterwards.
        replacePrintSystem(std::move(previous));
        resetPrinter();
    }
    QStringList printerColumns(const char *prefix)
    {
        QStringList values;
        for (const char *part : {"Name", "Port", "Driver"})
            values << stored((QByteArray(prefix) + part).constData()).toText();
        return values;
    }

    RecordingPrintSystem *recording = nullptr;
    std::unique_ptr<PrintSystem> previous;
};

TEST_F(FrmOptionsPrinterTest, AChosenQueueIsStoredAtOnceAndBecomesTheCurrentPrinter)
{
    auto dialog = open();
    // No printer has been chosen yet, so the choice starts at the system's default queue.
    script.expectPrinter("Skriveroppsett", "EPSON_TM_T88").withDefault("Kontor");
    dialog->btReceiptPrinterSetup.click();
    EXPECT_EQ(dialog->tbReceiptPrinter.text(), "EPSON_TM_T88");
    EXPECT_EQ(Printer().DeviceName(), "EPSON_TM_T88");
    // The next choice starts at the current printer; a queue without a make
    // and model stores a blank driver.
    script.expectPrinter("Skriveroppsett", "Kontor").withDefault("EPSON_TM_T88");
    dialog->btDefaultPrinterSetup.click();
    dialog->cmdCancel.click(); // the buttons do not wait for OK
    script.verify();
    EXPECT_EQ(printerColumns("ReceiptPrinter"),
              QStringList({"EPSON_TM_T88", "socket://10.0.0.9:9100", "Local Raw Printer"}));
    EXPECT_EQ(printerColumns("DefaultPrinter"), QStringList({"Kontor", "ipp://kontor.local/ipp/print", " "}));
    EXPECT_EQ(dialog->tbDefaultPrinter.text(), "Kontor");
}

TEST_F(FrmOptionsPrinterTest, ACancelledOrFailedChoiceChangesNothing)
{
    auto dialog = open();
    Printer().setCurrent("Kontor");
    script.expectPrinter("Skriveroppsett", std::nullopt);
    dialog->btReceiptPrinterSetup.click();
    script.verify();

    // A device URI longer than the column: the row refuses it, whole.
    recording->printers[0].deviceUri = "socket://" + QString(300, 'x');
    script.expectPrinter("Skriveroppsett", "EPSON_TM_T88");
    script.expectMessage("Innstillingene ble ikke lagret.", MsgResult::OK).withIcon(MsgIcon::Critical);
    dialog->btReceiptPrinterSetup.click();
    script.verify();

    // No queues at all.
    recording->printers.clear();
    script.expectMessage("Det er ikke installert noen skrivere.", MsgResult::OK);
    dialog->btDefaultPrinterSetup.click();
    script.verify();

    // All three roads end with the old name in box and row: a cancelled choice, a refused write
    // and an empty list of printers. The refused write leaves name and driver too, though the port
    // alone was too long.
    EXPECT_EQ(dialog->tbReceiptPrinter.text(), "gammel");
    EXPECT_EQ(printerColumns("ReceiptPrinter"), QStringList({"gammel", "gammel", "gammel"}));
    EXPECT_EQ(printerColumns("DefaultPrinter"), QStringList({"gammel", "gammel", "gammel"}));
    dialog->cmdOK.click();
    EXPECT_EQ(stored("ReceiptPrinterName"), Value("gammel"));
}

TEST_F(FrmOptionsTest, TheConnectionStringsPasswordIsShownMaskedAndKept)
{
    const QString connect = "Driver={PostgreSQL Unicode};Server=10.0.0.5;UID=visma;PWD=hemmelig";
    till.setOption("ConnectStringOLEDB", connect);
    auto dialog = open();
    EXPECT_FALSE(dialog->tbConnectStringOLEDB.text().contains("hemmelig"));
    EXPECT_TRUE(dialog->tbConnectStringOLEDB.text().startsWith("Driver={PostgreSQL Unicode};Server=10.0.0.5"));
    // The box holds the mask, so an unedited OK must put the stored password back in its place
    // before writing.
    dialog->cmdOK.click();
    EXPECT_EQ(stored("ConnectStringOLEDB"), Value(connect));

    dialog = open();
    dialog->tbConnectStringOLEDB.setText("DSN=visma;PWD=nytt");
    dialog->cmdOK.click();
    EXPECT_EQ(stored("ConnectStringOLEDB"), Value("DSN=visma;PWD=nytt"));
}

// Whatever the operator edits in the masked string, a password left as
// "***" keeps the stored one of its attribute; a mask with no stored password
// behind it (an attribute renamed) is asked for, never stored as the mask.
TEST_F(FrmOptionsTest, AnEditOfTheMaskedConnectionStringKeepsTheStoredPasswords)
{
    struct Case
    {
        const char *stored;
        const char *edit; // "+" appends, "a>b" replaces a by b in what is shown
        const char *expected; // null: nothing stored, the dialog stays
        std::optional<const char *> asked = std::nullopt; // the answer to the question, "" for Cancel
    };
    // The third string holds its password in braces, where a semicolon is part of the value and a
    // doubled closing brace stands for one, so the password is a;b}c. Renaming pwd to PWD keeps
    // it, as attribute names are compared without regard to case. Changing PWD to Password leaves
    // a mask with nothing stored behind it, and the dialog asks. The answer nytt;x is stored in
    // braces because of its semicolon; with Cancel the stored string stays.
    const Case cases[] = {
        {"Driver={PostgreSQL Unicode};Server=h;UID=u;PWD=hemmelig", "+;Timeout=5",
         "Driver={PostgreSQL Unicode};Server=h;UID=u;PWD=hemmelig;Timeout=5"},
        {"Driver={PostgreSQL Unicode};Server=h;UID=u;PWD=hemmelig", "Server=h>Server=ny",
         "Driver={PostgreSQL Unicode};Server=ny;UID=u;PWD=hemmelig"},
        {"DSN=visma;pwd = {a;b}}c} ;UID=u", "pwd =>PWD=", "DSN=visma;PWD={a;b}}c};UID=u"},
        {"DSN=visma;UID=u;PWD=p1;ExtraPassword=p2", "DSN=visma>DSN=visma2",
         "DSN=visma2;UID=u;PWD=p1;ExtraPassword=p2"},
        {"DSN=visma;PWD=hemmelig", "PWD=***>PWD=nytt", "DSN=visma;PWD=nytt"},
        {"DSN=visma;PWD=hemmelig", "PWD=>Password=", "DSN=visma;Password={nytt;x}", "nytt;x"},
        {"DSN=visma;PWD=hemmelig", "PWD=>Password=", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.edit);
        till.setOption("ConnectStringOLEDB", c.stored);
        auto dialog = open();
        QString shown = dialog->tbConnectStringOLEDB.text();
        const QString edit = T(c.edit);
        // Everything after the first > is the replacement, so the text searched for may not
        // contain that sign.
        if (edit.startsWith(u'+'))
            shown += edit.mid(1);
        else
            shown.replace(edit.section(u'>', 0, 0), edit.section(u'>', 1));
        dialog->tbConnectStringOLEDB.setText(shown);
        // An optional that is absent means that no question may come; an empty text in it stands
        // for Cancel and is handed to the script as nullopt.
        if (c.asked) {
            const QString answer = T(*c.asked);
            script.expectInput("Koblingsstrengen har '***' der passordet i 'PASSWORD' skal stå",
                               answer.isEmpty() ? std::nullopt : std::optional<QString>(answer))
                .withTitle("BrastelPOS")
                .masked();
        }
        dialog->cmdOK.click();
        script.verify();
        EXPECT_EQ(stored("ConnectStringOLEDB"), Value(T(c.expected ? c.expected : c.stored)));
        EXPECT_EQ(dialog->isUnloaded(), c.expected != nullptr);
        if (!c.expected) {
            EXPECT_EQ(dialog->activeControl(), &dialog->tbConnectStringOLEDB);
        }
    }
}

TEST_F(FrmOptionsTest, TheConnectionTestTriesTheStringAsTypedAndStoresNothing)
{
    test::AccountingServer &server = test::AccountingServer::instance();
    till.setOption("ConnectStringOLEDB", server.connectString());

    // The stored password stands where the mask is shown.
    auto dialog = open();
    script.expectMessage("Koblingen fungerte OK.", MsgResult::OK).withIcon(MsgIcon::Information).withTitle("Kasse 1");
    dialog->btTestConnection.click();
    script.verify();
    // An edit of the masked string still logs in with the stored password.
    dialog->tbConnectStringOLEDB.setText(dialog->tbConnectStringOLEDB.text() + ";Timeout=5");
    script.expectMessage("Koblingen fungerte OK.", MsgResult::OK).withIcon(MsgIcon::Information);
    dialog->btTestConnection.click();
    script.verify();

    // This string carries a password of its own, so the stored one is not put in and the login
    // fails.
    const QString wrong = server.connectString(0, "feil-passord");
    dialog->tbConnectStringOLEDB.setText(wrong);
    script.expectMessage("Følgende feil ble rapportert fra ADO:\n\n", MsgResult::OK).withIcon(MsgIcon::Exclamation);
    script.expectMessage("Det ble oppdaget feil i testen. Korriger og prøv igjen.", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    dialog->btTestConnection.click();
    script.verify();
    // The driver's text is shown to the operator, so neither the password tried nor the right one
    // may appear in it.
    EXPECT_FALSE(script.messageTexts().join("|").contains("feil-passord"));
    EXPECT_FALSE(script.messageTexts().join("|").contains(server.password()));
    EXPECT_EQ(stored("ConnectStringOLEDB"), Value(server.connectString()));
}

TEST_F(FrmOptionsTest, TheColourButtonsPaintTheSampleAndOKStoresIt)
{
    till.setOption("FgColor", qint64(rgbColor(0, 0, 128)));
    auto dialog = open();
    // The answers are used in the order of the clicks: the first goes to the background button,
    // the second to the foreground button, which is cancelled.
    script.expectColor("Forgrunnsfarge", rgbColor(200, 0, 0));
    script.expectColor("Forgrunnsfarge", std::nullopt); // a cancelled choice changes nothing
    dialog->btBgColor.click();
    dialog->btFgColor.click();
    script.verify();
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[0].color, rgbColor(255, 255, 255)) << "the dialog starts at the sample's colour";
    EXPECT_EQ(script.asked()[1].color, rgbColor(0, 0, 128));
    EXPECT_EQ(dialog->tbColorSample.backColor(), rgbColor(200, 0, 0));
    EXPECT_EQ(dialog->tbColorSample.foreColor(), rgbColor(0, 0, 128));
    EXPECT_EQ(stored("BgColor").toInteger(), 0xFFFFFF) << "nothing stored before OK";

    dialog->cmdOK.click();
    EXPECT_EQ(stored("BgColor").toInteger(), qint64(rgbColor(200, 0, 0)));
    EXPECT_EQ(stored("FgColor").toInteger(), qint64(rgbColor(0, 0, 128)));
    EXPECT_EQ(frmMain().tbProductID.backColor(), rgbColor(200, 0, 0));
}

// Both passwords start out set, as hashes, so a test can tell a changed one from one left alone.
// first and again script the two entries a new password needs; nullopt as the answer is Cancel.
class PasswordTest : public FrmOptionsTest
{
protected:
    PasswordTest()
    {
        till.setOption("AdministratorPWD", EncodePassword("gammel", 1000));
        till.setOption("SuperuserPWD", EncodePassword("super", 1000));
    }
    void first(const char *who, std::optional<QString> answer)
    {
        // The empty default shows that the stored password is not offered to the operator; the
        // mask hides what is typed.
        script.expectInput(QStringLiteral("Passord for %1:").arg(QLatin1String(who)), answer)
            .withTitle("BrastelPOS")
            .withDefault("")
            .masked();
    }
    void again(const char *who, std::optional<QString> answer)
    {
        script.expectInput(QStringLiteral("Skriv passordet for %1 en gang til:").arg(QLatin1String(who)), answer)
            .withTitle("Kasse 1")
            .masked();
    }
    QString storedText(const char *column) { return stored(column).toText(); }
};

TEST_F(PasswordTest, APasswordTypedTwiceIsStoredAsItsHashWithoutItsLeadingBlanks)
{
    auto dialog = open();
    // The first round fails since feil differs, and both entries are asked for again. In the
    // second round the leading blanks are dropped before the comparison, so the entry with two
    // blanks in front equals the one without them.
    first("administrator", "  ny pass ");
    again("administrator", "feil");
    script.expectMessage("Passordene var ikke like. Prøv igjen.", MsgResult::OK).withIcon(MsgIcon::Exclamation);
    first("administrator", "  ny pass ");
    again("administrator", "ny pass ");
    dialog->btAdministrator.click();
    script.verify();

    const QString hash = storedText("AdministratorPWD");
    EXPECT_FALSE(hash.contains("ny pass"));
    EXPECT_TRUE(PasswordMatches("ny pass ", hash)) << "trailing blanks stay";
    EXPECT_FALSE(PasswordMatches("ny pass", hash));
    EXPECT_TRUE(PasswordMatches("super", storedText("SuperuserPWD")));

    // Written at once: neither Cancel nor a later OK undoes it.
    dialog->cmdCancel.click();
    EXPECT_EQ(storedText("AdministratorPWD"), hash);
    auto second = open();
    // An OK in a dialog opened later must not overwrite the hash with something of its own.
    second->cmdOK.click();
    EXPECT_EQ(storedText("AdministratorPWD"), hash);
}

TEST_F(PasswordTest, BlankAndCancelledAnswers)
{
    const QString admin = storedText("AdministratorPWD");
    auto dialog = open();

    // A blank for the superuser removes the password without a second entry.
    first("superbruker", "   ");
    // Three blanks shrink to nothing, and the column gets the one blank used for an unset text,
    // not a hash.
    dialog->btSuperuser.click();
    script.verify();
    EXPECT_EQ(stored("SuperuserPWD"), Value(" "));

    // The administrator is never left without a password.
    first("administrator", "");
    script.expectMessage("Passordet kan ikke være blankt.", MsgResult::OK).withIcon(MsgIcon::Exclamation);
    first("administrator", std::nullopt);
    // The blank is refused and the entry asked for again, so Cancel is the way out of the loop
    // without a password.
    dialog->btAdministrator.click();
    script.verify();
    EXPECT_EQ(storedText("AdministratorPWD"), admin);
    EXPECT_TRUE(PasswordMatches("gammel", storedText("AdministratorPWD")));

    // Cancel at either entry changes nothing.
    first("superbruker", std::nullopt);
    // The superuser has no password at this point, and Cancel leaves it so; for the administrator
    // it is the second entry that is cancelled.
    dialog->btSuperuser.click();
    first("administrator", "nytt");
    again("administrator", std::nullopt);
    dialog->btAdministrator.click();
    script.verify();
    EXPECT_EQ(stored("SuperuserPWD"), Value(" "));
    EXPECT_EQ(storedText("AdministratorPWD"), admin);
}

} // namespace
} // namespace br
