/*
 * Keeps the number, name and discount on the sale screen in step with one customer. A typed number
 * becomes a key, the key a row of Customers, and the row fills the fields; only then come the
 * recalculation, the customer's message and the memo. Where there is no key or no row,
 * ShowDefaultCustomer fills the same three fields. The name "<KONTANTSALG>" is also the mark by
 * which FollowDefaultCustomer knows a sale still on the default, so both places must use the same
 * text.
 */
#include "sale/CustomerEntry.h"

#include "salemodel/EntryNumbers.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "base/Paths.h"
#include "base/Windows1252.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "salemodel/SaleModel.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace br {

namespace {

// The key of a typed customer number, or none when it can name no customer.
std::optional<Value> customerKey(const QString &typed)
{
    // With SAP the key stays text: "0012" keeps its zeros, and only a blank entry gives no key.
    if (gs().UseSAP) {
        const QString key = typed.trimmed();
        return key.isEmpty() ? std::nullopt : std::optional<Value>(Value(key));
    }
    const std::optional<qint32> number = wholeNumberKey(typed);
    if (!number || *number <= 0)
        return std::nullopt;
    return Value(qint64(*number));
}

// The lines of a text file as a line-by-line read gives them: CR LF, CR or LF
// end a line, and an end after the last line adds no empty one.
QStringList linesOf(const QString &text)
{
    QStringList lines;
    QString line;
    // "A", CR LF, "B", LF, LF, "C" gives four lines: A, B, an empty one and C.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            // The LF of a CR LF pair is skipped here; otherwise it would count as a second line
            // end and add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

void tbCustNo_Validate(bool &Cancel)
{
    (void)Cancel;
    // Cancel is left untouched, so an unknown number does not hold the operator in the field; the
    // default customer replaces it.
    GlobalState &g = gs();

    const std::optional<Value> key = customerKey(openSale().text(SaleField::CustomerNo));
    if (!key) {
        ShowDefaultCustomer();
        return;
    }
    auto customer = g.db->OpenRecordset(
        QStringLiteral("SELECT ID, Name, Discount, MemoFileName, NotificationText FROM Customers WHERE Customers.ID = ?"),
        {*key}, dbOpenSnapshot);
    if (customer->Eof()) {
        customer->Close();
        // Number, name and discount always belong to one customer.
        ShowDefaultCustomer();
        return;
    }
    openSale().setText(SaleField::CustomerNo, customer->value(QStringLiteral("ID")).toText().trimmed());
    openSale().setText(SaleField::CustomerName, customer->value(QStringLiteral("Name")).toText().trimmed());
    openSale().setText(SaleField::CustomerDiscount, numberToNorwegianText(NullToZero(customer->value(QStringLiteral("Discount"))).toDouble()));
    // Both values are taken out before the recordset is closed, as they are needed after the
    // recalculation question, and no recordset stays open while the operator answers.
    const Value notification = customer->value(QStringLiteral("NotificationText"));
    const Value memoFile = customer->value(QStringLiteral("MemoFileName"));
    customer->Close();

    // The same test as in AskRecalcSale, so that the end of this method knows whether a question
    // was put.
    const bool asks = NullToZero(Value(g.NoRecalc)).toDouble() == 0;
    // Comes after the fields are filled, because the recalculation prices the lines for the
    // customer now on the sale.
    AskRecalcSale();
    const bool tells = !NullToSpace(notification).trimmed().isEmpty();
    if (tells)
        msgBox(QStringLiteral("Melding: ") + NullToSpace(notification), MsgIcon::Information, g.AppTitle);
    LoadMemo(memoFile);
    // After a question or a message about the customer, the keys go back
    // to the product field, its number offered, for the next scan.
    if (asks || tells)
        openSale().focusEntry();
}

void tbDiscount_Change()
{
    TextBox &field = frmMain().tbDiscount;
    // Exactly 100 is accepted. The 0 written below passes this test, so a change event raised by
    // it would show no second message.
    if (fieldToDouble(field) > 100) {
        msgBox(QStringLiteral("Rabatten kan ikke være mer enn 100%."), MsgIcon::Exclamation, gs().AppTitle);
        field.setText(formatFixed(0, 2));
        // With the zero selected, the next digit typed replaces it.
        field.setSelection(0, int(field.text().size()));
    }
}

void tbDescription_Validate(bool &Cancel)
{
    (void)Cancel;
}

void LoadMemo(const Value &fileName)
{
    TextBox &memo = frmMain().tbMemo;
    if (fileName.isNull() || fileName.isEmpty() || fileName.toText().isEmpty()) {
        memo.setVisible(false);
        return;
    }
    const QString path = localPath(fileName.toText());
    if (!QFileInfo(path).isFile())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // The box is written only after a complete read, so a read that fails halfway shows no partial
    // memo.
    if (file.error() != QFileDevice::NoError)
        return;
    QString text;
    // Line ends are made uniform: "A", LF, "B" is shown as A and B, each followed by CR LF. An
    // empty file gives an empty but visible box.
    for (const QString &line : linesOf(fromWindows1252(bytes)))
        text += line + QStringLiteral("\r\n");
    memo.setText(text);
    memo.setVisible(true);
}

void ShowDefaultCustomer()
{
    // The number is not looked up in Customers: name and discount are fixed, even if that customer
    // has a discount in the register.
    const Value defaultCustomer = gs().rsOptions->value(QStringLiteral("DefaultCustomerID"));
    const QString number = NullToSpace(defaultCustomer);
    openSale().setText(SaleField::CustomerNo, number.trimmed().isEmpty() ? QString() : number);
    openSale().setText(SaleField::CustomerName, QStringLiteral("<KONTANTSALG>"));
    openSale().setText(SaleField::CustomerDiscount, QStringLiteral("0"));
}

void FollowDefaultCustomer(const Value &previous)
{
    const SaleModel &sale = openSale();
    if (sale.text(SaleField::CustomerName) != QLatin1String("<KONTANTSALG>"))
        return;
    // Both sides are trimmed, and a Null previous default matches an empty number field.
    if (sale.text(SaleField::CustomerNo).trimmed() != NullToSpace(previous).trimmed())
        return; // a number the operator is typing
    ShowDefaultCustomer();
}

bool CustomerExists(const QString &number)
{
    // Uses the same key rule as tbCustNo_Validate, so a number accepted here is one that the
    // customer field can find.
    const std::optional<Value> key = customerKey(number);
    if (!key)
        return false;
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID FROM Customers WHERE ID = ?"), {*key},
                                     dbOpenForwardOnly);
    const bool found = !rs->Eof();
    rs->Close();
    return found;
}

void AskRecalcSale()
{
    GlobalState &g = gs();
    // With NoRecalc set the question is skipped and the sale is recalculated at once. When it is
    // asked, any answer but Yes leaves the prices alone.
    if (NullToZero(Value(g.NoRecalc)).toDouble() == 0
        && prompt().messageBox(QStringLiteral("Skal salget rekalkuleres og priser overskrives?"), MsgButtons::YesNo,
                               MsgIcon::Question, g.AppTitle)
               != MsgResult::Yes)
        return;
    routines::RecalcSale();
}

} // namespace br
