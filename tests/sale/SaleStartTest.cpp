/*
 * Checks how SaleReset leaves an open, closed or stored sale, how it then gets an operator, and
 * how LineReset empties the entry line. A test first sets up rows and options in the register
 * database, then queues the dialogs it expects with their answers, calls the reset, and lets
 * script.verify() confirm the dialogs before reading the outcome. That outcome is read from three
 * places that must agree: the window's fields, the globals behind gs() and the Sales row. Dialogs
 * have to be queued before the reset, since it runs through them within the one call.
 */
#include "core/Login.h"
#include "TillTexts.h"
#include "import/Import.h"
#include "recordset/PersistedRecordset.h"
#include "SaleScreenFixture.h"
#include "salemodel/SaleModel.h"

#include <QTemporaryDir>

#include <optional>

namespace br {
namespace {

using br::test::CancelSaleQuestion;

// Shown for an unknown number and for a wrong password alike, so the password tests expect it too.
const QString NotFound = QStringLiteral("Finner ikke selgernummeret i databasen.");

// The member openSale() hides the free function of the same name, so tests that need the sale's
// state object must write br::openSale().
class SaleStartTest : public test::SaleScreenTest
{
protected:
    // An open sale (the first is 1000) with one line of 49,90.
    void openSale()
    {
        // Goes through the key handling, so the line and its Sales row come about as at the till.
        // A failed ASSERT leaves just this helper, not the calling test, which would carry on
        // without its sale.
        scan("1001");
        ASSERT_EQ(w().tbTotalAmount.text(), "49,90");
    }
    // Fixed to receipt 1000, the fixture's first number, so it can't read a second sale. The
    // column name is spliced into the SQL because a name can't be bound as a parameter; pass
    // literals.
    QString saleValue(const char *column) { return till.scalar(QStringLiteral("SELECT %1 FROM Sales WHERE ID = 1000").arg(column)).toText(); }

    void operators()
    {
        // Turns the operator question on. Kari's password is stored encoded and Per's as plain
        // text, which lets a test show that typing the stored text itself does not log Per in.
        till.setOption("MandatorySelBuy", 1);
        till.insert("SelBuy", {{"ID", 12}, {"Name", "Kari"}, {"Pwd", EncodePassword("hemmelig", 10)}});
        till.insert("SelBuy", {{"ID", 13}, {"Name", "Per"}, {"Pwd", "klartekst"}});
    }
};

TEST_F(SaleStartTest, CancellingAnOpenSaleMarksItsRowAndStartsAfresh)
{
    openSale();
    // The padding matters: the customer field is expected to hold "20 " afterwards, so leading
    // blanks are dropped and the trailing one stays.
    till.setOption("DefaultCustomerID", "  20 ");
    w().tbCustNm.setText("Hansen AS");
    gs().IsCreditSale = true;
    script.expectMessage(CancelSaleQuestion, MsgResult::Yes)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withTitle("Kasse 1");
    SaleReset();
    script.verify();

    EXPECT_EQ(saleValue("SalesType"), "0");
    EXPECT_EQ(saleValue("CustomerName"), "<*** AVBRUTT ***>");
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines WHERE SalesID = 1000").toInteger(), 1) << "its lines stay";
    EXPECT_EQ(w().tbTotalAmount.text(), "0");
    EXPECT_EQ(w().tbSalesID.text(), "<blank>");
    EXPECT_EQ(gs().CurrentLineNo, 0);
    EXPECT_EQ(br::openSale().amountDue(), 0);
    EXPECT_EQ(gs().SaleTotal, 0);
    EXPECT_EQ(gs().VatTotal, 0);
    EXPECT_FALSE(gs().IsCreditSale);
    EXPECT_EQ(w().GridReceipt.rows(), 0);
    // The name is the cash sale text, not "Berg", although customer 20 exists: the default number
    // does not bring its customer's name with it.
    EXPECT_EQ((QStringList{w().tbCustNo.text(), w().tbCustNm.text(), w().tbTotDcP.text()}),
              (QStringList{"20 ", "<KONTANTSALG>", "0"}));
    EXPECT_EQ(w().tbProductID.text(), "");
    EXPECT_EQ(w().tbAmount.text(), "");
    EXPECT_EQ(w().tbSelBuyNm.text(), "");

    // The next line opens the next sale.
    scan("2002");
    EXPECT_EQ(w().tbSalesID.text(), "1001");
    // Factor 2,5 times price 100,00 gives 250,00; nothing of the cancelled 49,90 is carried over.
    EXPECT_EQ(w().tbTotalAmount.text(), "250,00");
}

TEST_F(SaleStartTest, NoToTheQuestionLeavesTheSaleOpenAsItWas)
{
    openSale();
    script.expectMessage(CancelSaleQuestion, MsgResult::No);
    SaleReset();
    script.verify();
    EXPECT_EQ(w().tbSalesID.text(), "1000");
    EXPECT_EQ(w().tbTotalAmount.text(), "49,90");
    EXPECT_EQ(w().GridReceipt.rows(), 1);
    // The entry line is left alone too, which is why scan() empties the product field before
    // typing the next number.
    EXPECT_EQ(w().tbProductID.text(), "1001");
    EXPECT_DOUBLE_EQ(br::openSale().amountDue(), 49.90);
    EXPECT_EQ(saleValue("CustomerName"), "");
    scan("2002");
    EXPECT_EQ(w().tbSalesID.text(), "1000");
}

TEST_F(SaleStartTest, OnlyTheRowOfTheShownReceiptIsMarked)
{
    openSale();
    till.insert("Sales", {{"ID", 999}, {"RevID", 999}, {"SalesType", 1}, {"CustomerName", "Annen"}});
    // Moves the shared recordset to sale 999 while the window still shows 1000. An index must be
    // chosen before Seek can use it. The reset has to compare the two numbers before it writes, or
    // the other sale would be marked as cancelled.
    gs().rsSales->setIndex("PrimaryKey");
    gs().rsSales->Seek("=", {Value(999)});
    script.expectMessage(CancelSaleQuestion, MsgResult::Yes);
    script.expectMessage("Feil ved nullstilling. 'ID' stemmer ikke med 'SalesID'\n\nNoter ned Bongnummer og kontakt support.",
                         MsgResult::OK)
        .withIcon(MsgIcon::Critical);
    SaleReset();
    script.verify();
    EXPECT_EQ(till.scalar("SELECT CustomerName FROM Sales WHERE ID = 999").toText(), "Annen");
    EXPECT_EQ(saleValue("CustomerName"), "");
    EXPECT_EQ(w().tbSalesID.text(), "<blank>") << "the screen is reset all the same";
}

TEST_F(SaleStartTest, NothingToPayOrAStoredDocumentAsksNothing)
{
    openSale();
    // The 49,90 is still unpaid here, so it is the quote kind alone that keeps the question away.
    br::openSale().setKind(SaleKind::Quote, true);
    SaleReset();
    EXPECT_EQ(saleValue("CustomerName"), "");
    EXPECT_EQ(w().tbSalesID.text(), "<blank>");

    openSale();
    // A total below zero counts as nothing to pay, just as zero does.
    w().tbTotalAmount.setText("-10,00");
    SaleReset();
    EXPECT_TRUE(script.asked().empty());
    EXPECT_EQ(w().tbSalesID.text(), "<blank>");
}

// A card payment the terminal approved is never given up with its sale
// unseen: after Yes to the cancel, the operator is told its amount, card and
// reference and asked whether it is cancelled on the terminal, No the
// default of both questions. A bank card booked without the terminal asks nothing more.
TEST_F(SaleStartTest, ASaleHoldingAnApprovedCardPaymentIsCancelledOnlyOnceTheTerminalHasCancelledIt)
{
    struct Case
    {
        const char *name;
        const char *cardText; // the tender line's text
        const char *due;      // what is left to pay
        std::optional<MsgResult> cancel; // none: not asked (nothing to pay)
        std::optional<MsgResult> cancelledOnTerminal; // none: not asked
        // True when the row is to be marked and the screen emptied; false when the sale must stay
        // open with its total.
        bool cancelled;
    };
    // The card text decides the second question: "03 Visa, 777" gives card "03 Visa" and reference
    // 777, while "Bankkort" carries no reference and is not asked about. The fourth case shows
    // that this question does not depend on the first one being put.
    const Case cases[] = {
        {"approved, kept", "03 Visa, 777", "19,90", MsgResult::Yes, MsgResult::No, false},
        {"approved, cancelled on the terminal", "03 Visa, 777", "19,90", MsgResult::Yes, MsgResult::Yes, true},
        {"approved, No at the first question", "03 Visa, 777", "19,90", MsgResult::No, std::nullopt, false},
        {"approved, nothing left to pay, kept", "03 Visa, 777", "0,00", std::nullopt, MsgResult::No, false},
        {"booked without the terminal", "Bankkort", "19,90", MsgResult::Yes, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sale before, kept or not, leaves the screen as a closed one would.
        w().tbTotalAmount.setText("0");
        // Together with the zero total this lets the next reset pass without a dialog, even when
        // the case before kept a sale with a card payment. Otherwise an unscripted question would
        // come up.
        gs().SaleClosed = true;
        SaleReset();
        openSale();
        // Each case opens a new receipt, so its number is read from the window and saleValue()
        // can't be used.
        const QString id = w().tbSalesID.text();
        // Written straight to the table, so the window doesn't know of it and the due amount is
        // set by hand below: 49,90 less 30,00 leaves 19,90. The amount is stored negative, but the
        // questions show it as 30,00.
        till.insert("SalesLines", {{"SalesID", id.toLongLong()}, {"LineNo", 2}, {"TransType", 22}, {"ProductID", "Bankkort"},
                                   {"Description", c.cardText}, {"Qty", -1.0}, {"Price", 30.0}, {"Amount", -30.0}});
        w().tbTotalAmount.setText(c.due);
        if (c.cancel)
            // The money taken is named, and keeping the sale is the default.
            script.expectMessage(CancelSaleQuestion + QStringLiteral("\n\nBong nr. %1 har tatt imot betaling:\n"
                                                                     "betalingsmiddel 2 30,00\n\nAvbrytes salget, skal "
                                                                     "dette gis tilbake til kunden: kortbetalinger "
                                                                     "annulleres på terminalen. Betalingene")
                                     .arg(id),
                                 *c.cancel)
                .withDefaultButton(MsgResult::No);
        if (c.cancelledOnTerminal)
            script.expectMessage(QStringLiteral("Bong nr. %1 har en kortbetaling som er godkjent på terminalen:\n30,00 på 03 Visa, "
                                                "referanse 777\n\nKortbetalingen må annulleres på terminalen før "
                                                "salget avbrytes")
                                     .arg(id),
                                 *c.cancelledOnTerminal)
                .withButtons(MsgButtons::YesNo)
                .withIcon(MsgIcon::Exclamation)
                .withDefaultButton(MsgResult::No);
        SaleReset();
        script.verify();
        // Row, receipt number and total must change together or not at all; a kept sale with its
        // row marked would be lost to the operator.
        EXPECT_EQ(till.scalar("SELECT CustomerName FROM Sales WHERE ID = ?", {Value(id.toLongLong())}).toText(),
                  c.cancelled ? "<*** AVBRUTT ***>" : "");
        EXPECT_EQ(w().tbSalesID.text(), c.cancelled ? QStringLiteral("<blank>") : id);
        EXPECT_EQ(w().tbTotalAmount.text(), c.cancelled ? "0" : c.due);
    }
}

TEST_F(SaleStartTest, AClosedSaleKeepsItsEmptiedEntryLineAndIsNoLongerClosed)
{
    w().tbDescription.setText("kept");
    // The flag is what spares the entry line in the first reset.
    gs().SaleClosed = true;
    SaleReset();
    EXPECT_EQ(w().tbDescription.text(), "kept");
    EXPECT_FALSE(gs().SaleClosed);

    // The first call cleared the flag, so this one takes the ordinary path and empties the
    // description.
    SaleReset();
    EXPECT_EQ(w().tbDescription.text(), "");
}

TEST_F(SaleStartTest, TheOperatorNumberIsAskedUntilOneIsFoundOrBypassed)
{
    operators();
    script.expectInput("Selgernummer/Operatør:", QString("12")).withTitle("Selger").withDefault("");
    SaleReset();
    EXPECT_EQ(w().tbSelBuy.text(), "12");
    EXPECT_EQ(w().tbSelBuyNm.text(), "Kari");

    // One reset keeps asking: 77 is unknown, "12,0" is refused although it equals 12 as a number,
    // and 4613 is let through as the bypass with both operator fields left blank.
    script.expectInput("Selgernummer/Operatør:", QString("77"));
    script.expectMessage(NotFound, MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle("Kasse 1");
    script.expectInput("Selgernummer/Operatør:", QString("12,0"));
    script.expectMessage(NotFound, MsgResult::OK);
    script.expectInput("Selgernummer/Operatør:", QString("4613"));
    SaleReset();
    script.verify();
    EXPECT_EQ(w().tbSelBuy.text(), "");
    EXPECT_EQ(w().tbSelBuyNm.text(), "");

    // The bypass number is the setting's; an operator of that number is an operator.
    gs().SelBuyBypassNo = 55;
    // With the bypass moved to 55, the former number is refused like any unknown one.
    script.expectInput("Selgernummer/Operatør:", QString("4613"));
    script.expectMessage(NotFound, MsgResult::OK);
    script.expectInput("Selgernummer/Operatør:", QString("55"));
    SaleReset();
    script.verify();
    // The bypass applies only when no operator has the number; with this row in place, 55 must
    // give a name.
    till.insert("SelBuy", {{"ID", 55}, {"Name", "Lise"}});
    script.expectInput("Selgernummer/Operatør:", QString("55"));
    SaleReset();
    script.verify();
    EXPECT_EQ(w().tbSelBuyNm.text(), "Lise");
}

TEST_F(SaleStartTest, ABlankAnswerEndsTheProgramInEitherMode)
{
    operators();
    // No value stands for a cancelled dialog; the password half below answers with blanks instead,
    // and both must end the program.
    script.expectInput("Selgernummer/Operatør:", std::nullopt);
    script.expectMessage("Selger må legges inn.\nProgrammet vil bli avsluttet.", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    // The fixture's end handler throws instead of quitting, which lets the test go on to the
    // second mode.
    EXPECT_THROW(SaleReset(), ProgramEnded);

    // Here -1 switches the password mode on just as 1 does in the other tests.
    till.setOption("SelBuyPwd", -1);
    script.expectInput("Operatørpassord:", QString("   "));
    script.expectMessage("Passord må legges inn.\nProgrammet vil bli avsluttet.", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    EXPECT_THROW(SaleReset(), ProgramEnded);
    script.verify();
}

TEST_F(SaleStartTest, ThePasswordIsCheckedAgainstTheStoredHashesNeverInAQuery)
{
    operators();
    till.setOption("SelBuyPwd", 1);
    // In turn: text that would match rows if it were pasted into a query, Per's password exactly
    // as stored, and the right password in the wrong case.
    for (const char *wrong : {"x' OR '1'='1", "klartekst", "Hemmelig"}) {
        script.expectInput("Operatørpassord:", QString(wrong)).withTitle("Selger").masked();
        script.expectMessage(NotFound, MsgResult::OK).withIcon(MsgIcon::Exclamation);
    }
    // Blanks around the password are dropped before it is checked.
    script.expectInput("Operatørpassord:", QString(" hemmelig "));
    SaleReset();
    script.verify();
    EXPECT_EQ(w().tbSelBuyNm.text(), "Kari");
    EXPECT_EQ(w().tbSelBuy.text(), "12") << "the operator's number comes with the name";
}

// Operators who share a password: the one first by number is taken, as
// before, wherever the others stand and whichever hash is ready first.
TEST_F(SaleStartTest, ASharedPasswordGivesTheOperatorFirstByNumber)
{
    operators();
    // Stored out of number order on purpose: "hemmelig" belongs to 12 and 40 and gives 12,
    // "felles" to 25 and 7 and gives 7 though 25 was inserted first. Number 3 is the lowest but
    // has a blank password, and must not be picked for either.
    till.insert("SelBuy", {{"ID", 40}, {"Name", "Ola"}, {"Pwd", EncodePassword("hemmelig", 10)}});
    till.insert("SelBuy", {{"ID", 3}, {"Name", "Åse"}, {"Pwd", " "}});
    till.insert("SelBuy", {{"ID", 25}, {"Name", "Lise"}, {"Pwd", EncodePassword("felles", 2000)}});
    till.insert("SelBuy", {{"ID", 7}, {"Name", "Nils"}, {"Pwd", EncodePassword("felles", 10)}});
    till.setOption("SelBuyPwd", 1);
    const struct
    {
        const char *typed, *id, *name;
    } cases[] = {{"hemmelig", "12", "Kari"}, {"felles", "7", "Nils"}};
    for (const auto &c : cases) {
        script.expectInput("Operatørpassord:", QString(c.typed));
        SaleReset();
        script.verify();
        EXPECT_EQ(w().tbSelBuy.text(), c.id) << c.typed;
        EXPECT_EQ(w().tbSelBuyNm.text(), c.name) << c.typed;
    }
}

// A salesperson imported from the accounting system logs in with the
// password held there, which the till keeps only as its hash.
TEST_F(SaleStartTest, AnImportedSalespersonLogsInWithTheAccountingSystemsPassword)
{
    // Removes its directory when it goes out of scope, so it has to outlive the import that reads
    // the file.
    QTemporaryDir dir;
    std::vector<RecordsetField> fields(3);
    fields[0].name = "EmpNo";
    fields[0].type = FieldType::Long;
    fields[1].name = "Nm";
    fields[2].name = "Pwd";
    PersistedRecordset rs(fields);
    rs.appendRow({Value(21), Value("Åse Ødegård"), Value("Hemmelig 1")});
    rs.appendRow({Value(22), Value("Per"), Value("")});
    rs.Save(dir.filePath("SelBuy.DAT"));
    // The import finds its data through this global, so the file must be saved and the path set
    // before it runs.
    gs().XMLFileNameForSelBuy = dir.filePath("SelBuy.DAT");
    till.setOption("SelBuyImportQuery", "SELECT EmpNo, Nm, Pwd FROM Actor");
    script.expectForm("frmProgress", [](Form &) {});
    ImportSelBuyVBus(true);
    script.verify();

    till.setOption("MandatorySelBuy", 1);
    till.setOption("SelBuyPwd", 1);
    // The case must match, so the first try fails. The second succeeds because outer blanks are
    // dropped while the one inside the password counts.
    script.expectInput("Operatørpassord:", QString("hemmelig 1"));
    script.expectMessage(NotFound, MsgResult::OK);
    script.expectInput("Operatørpassord:", QString(" Hemmelig 1 "));
    SaleReset();
    script.verify();
    EXPECT_EQ(w().tbSelBuy.text(), "21");
    EXPECT_EQ(w().tbSelBuyNm.text(), "Åse Ødegård");
}

TEST_F(SaleStartTest, NoOperatorIsAskedForWithoutTheSettingOrWithoutOperators)
{
    // Left over from an earlier operator; the reset must clear both fields even when it asks
    // nothing.
    w().tbSelBuy.setText("12");
    w().tbSelBuyNm.setText("Kari");
    // The setting is on but the table is empty, so no answer could be found and the question is
    // skipped.
    till.setOption("MandatorySelBuy", 1);
    SaleReset();
    EXPECT_TRUE(script.asked().empty());
    EXPECT_EQ(w().tbSelBuy.text(), "");
    EXPECT_EQ(w().tbSelBuyNm.text(), "");

    till.insert("SelBuy", {{"ID", 12}, {"Name", "Kari"}});
    // An operator exists now, yet -1 does not count as on for this setting, unlike the password
    // setting, where it does.
    till.setOption("MandatorySelBuy", -1);
    SaleReset();
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(SaleStartTest, LineResetEmptiesTheEntryLineAndItsMarks)
{
    w().tbProductID.setText("1001");
    bool cancel = false;
    // Called directly to fill the line from the product, so the reset has real values to empty;
    // what it puts in cancel is not checked.
    tbProductID_Validate(cancel);
    w().lblQty.setCaption("Vekt");
    w().lblFactor.setVisible(true);
    w().StatusBar.setPanelText(1, "4 på lager.");
    w().setCaption("Noe annet");
    gs().EntrySerialNo = "SN";
    // Marks of what was done by hand on this line. Left set, they would carry over to the next
    // product entered.
    gs().ReturnToStock = gs().PriceEdited = gs().QtyEdited = gs().DiscountEdited = gs().CostPriceEdited = true;
    LineReset();
    // The field's name is added to a failure, as the loop would otherwise not tell which one kept
    // its text.
    for (const TextBox *field : {&w().tbProductID, &w().tbDescription, &w().tbFactor, &w().tbQty, &w().tbDiscount,
                                 &w().tbPrice, &w().tbCostPrice, &w().tbAmount})
        EXPECT_EQ(field->text(), "") << field->name().toStdString();
    EXPECT_EQ(w().lblQty.caption(), "Ant.");
    EXPECT_FALSE(w().lblFactor.visible());
    EXPECT_EQ(w().StatusBar.panel(1).text, "");
    EXPECT_EQ(w().caption(), "Kasse 1");
    EXPECT_EQ(gs().EntrySerialNo, "");
    EXPECT_FALSE(gs().ReturnToStock || gs().PriceEdited || gs().QtyEdited || gs().DiscountEdited
                 || gs().CostPriceEdited);
}

} // namespace
} // namespace br
