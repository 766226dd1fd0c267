/*
 * Prints a stored sale on up to three outputs, chosen in PrintReceipt from the Options row and the
 * mode. PrintReceipt first moves the shared rsSales to the sale, because the head of the text
 * layout reads the current row. The two text printers share one layout, written through the
 * callbacks of a TextOutput, while the third output is the receipt report. Pieces of work run
 * inside receiptStep, which turns an exception into an entry in the current failure list under the
 * name set by the innermost ReceiptPart. That list becomes one message at the end.
 */
#include "tender/ReceiptPrint.h"

#include "sales/Codes.h"
#include "devices/CustomerDisplay.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "devices/Printer.h"
#include "devices/ReceiptPrinter.h"
#include "tender/ReceiptReport.h"
#include "report/ReportControl.h"
#include "salemodel/SaleModel.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace br {

namespace {

// The failures of the receipt under way: what did not print, and why.
struct ReceiptFailures
{
    // The name for failures outside any ReceiptPart, such as a failed Seek at the start of
    // PrintReceipt.
    QString part = QStringLiteral("Kvitteringen");
    std::vector<std::pair<QString, QString>> failed; // part and failure, each pair once

    void add(const QString &failure)
    {
        const std::pair<QString, QString> f{part, failure};
        // A printer that is off can fail on line after line with the same text, which is listed
        // once. The same failure on the next copy has another part name and is listed again.
        if (std::find(failed.begin(), failed.end(), f) == failed.end())
            failed.push_back(f);
    }
};

// The PrintReceipt call under way (only the window thread prints receipts).
ReceiptFailures *printing = nullptr;

// A line that the layout leaves out: a Null field has nothing to print.
struct DroppedLine
{
};

// Copy 2 of 3 gives "<output>, kopi 2 av 3"; a single copy keeps the plain name.
QString copyName(const QString &output, qint32 copy, qint32 copies)
{
    return copies > 1 ? QStringLiteral("%1, kopi %2 av %3").arg(output).arg(copy).arg(copies) : output;
}

const QString SerialPrinterPart = QStringLiteral("Seriell kvitteringsskriver");
const QString DisplayPart = QStringLiteral("Kundedisplayet");
const QString DrawerPart = QStringLiteral("Kassaskuffen");

// One stored line of the receipt, as read.
struct StoredLine
{
    Value productID;
    Value description;
    Value qty;
    Value price;
    Value discount;
    Value amount;
    Value transType;
};

// The two text printers differ in a few lines; the rest is one layout.
struct TextOutput
{
    // Chooses the wording of the number and operator lines, the space in the IOU note, and whether
    // command may be called.
    bool serial = true;
    std::function<void(const QString &)> line;
    std::function<void(const QString &left, const QString &right)> leftRight;
    // A device command as a line of its own (the serial printer's only).
    std::function<void(const QByteArray &)> command;
};

// The length is given because EmphasisOff ends in a zero byte, which would otherwise be taken as
// the end of the text. The literal is split before the E since E is a hex digit and would be read
// as part of the escape.
const QByteArray EmphasisOn("\x1b" "E\x01", 3);
const QByteArray EmphasisOff("\x1b" "E\x00", 3);

QString optionText(const QString &column)
{
    return gs().rsOptions->value(column).toText();
}

// Text counts only if IsNumber accepts it, and other non-numeric values give 0, which the layout
// treats as nothing to show.
double number(const Value &v)
{
    return v.isNumericType() || (v.isText() && IsNumber(v)) ? v.toDouble() : 0.0;
}

// A value that is Null cannot be printed: the line that prints it is dropped.
QString textOf(const Value &v)
{
    if (v.isNull())
        throw DroppedLine();
    return v.toText();
}

std::vector<StoredLine> readLines(qint32 salesID)
{
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT * FROM SalesLines WHERE SalesID = ? "
                                                    "ORDER BY SalesLines.SalesID, SalesLines.LineNo"),
                                     {Value(qint64(salesID))}, dbOpenSnapshot);
    std::vector<StoredLine> lines;
    while (!rs->Eof()) {
        // The values must follow the field order of StoredLine. All fields have the same type, so
        // a swap would compile and print the wrong column.
        lines.push_back({rs->value(QStringLiteral("ProductID")), rs->value(QStringLiteral("Description")),
                         rs->value(QStringLiteral("Qty")), rs->value(QStringLiteral("Price")),
                         rs->value(QStringLiteral("Discount")), rs->value(QStringLiteral("Amount")),
                         rs->value(QStringLiteral("TransType"))});
        rs->MoveNext();
    }
    return lines;
}

void head(const TextOutput &out, qint32 salesID)
{
    // Depends on PrintReceipt having placed rsSales on the sale; salesID is only printed here, not
    // looked up.
    Recordset &sales = *gs().rsSales;
    receiptStep([&] { out.line(QString()); });
    receiptStep([&] { out.line(CenterText(optionText(QStringLiteral("TopText1")), ReceiptTextWidth)); });
    receiptStep([&] { out.line(CenterText(optionText(QStringLiteral("TopText2")), ReceiptTextWidth)); });
    // The first two heading texts take a line even when blank; these two are left out, so an
    // unused one adds no empty line.
    for (const char *column : {"TopText3", "TopText4"}) {
        const QString text = optionText(QString::fromLatin1(column));
        if (!text.trimmed().isEmpty())
            receiptStep([&] { out.line(CenterText(text, ReceiptTextWidth)); });
    }
    receiptStep([&] { out.line(QString()); });
    receiptStep([&] {
        // The time of printing, taken anew for each copy, not the time stored with the sale.
        const QDateTime now = GetNow();
        out.leftRight(now.toString(QStringLiteral("dd.MM.yyyy")), now.toString(QStringLiteral("HH:mm")));
    });
    const QString op = openSale().operatorName();
    if (out.serial) {
        receiptStep([&] { out.leftRight(QStringLiteral("Kvittering #%1").arg(salesID), QString()); });
        if (!op.trimmed().isEmpty())
            receiptStep([&] { out.leftRight(QStringLiteral("Op.: ") + op, QString()); });
    } else {
        receiptStep([&] {
            // Number and operator share one line here, so the operator's name is cut to 14
            // characters.
            out.leftRight(QStringLiteral("Kvitt.nr. %1").arg(salesID),
                          op.isEmpty() ? QString() : QStringLiteral("Op.: ") + op.left(14));
        });
    }
    receiptStep([&] {
        const Value point = sales.value(QStringLiteral("PointID"));
        out.leftRight(!point.isNull() && !point.toText().isEmpty() ? QStringLiteral("Kasse: ") + point.toText()
                                                                    : QString(),
                      QString());
    });
    receiptStep([&] {
        // A name starting with "<", such as the <VAREMOTTAK> stored for goods received, stands for
        // no customer and is not printed.
        const Value name = sales.value(QStringLiteral("CustomerName"));
        out.leftRight(!name.isNull() && !name.toText().startsWith(QLatin1Char('<'))
                          ? QStringLiteral("Kunde: ") + name.toText()
                          : QString(),
                      QString());
    });
    receiptStep([&] { out.line(QString()); });
}

// Prints the lines; true when an IOU note was issued to the customer.
bool body(const TextOutput &out, const std::vector<StoredLine> &lines)
{
    bool iou = false;
    for (const StoredLine &l : lines) {
        if (!l.description.isNull() && l.description.toText() == QLatin1String("TOTAL"))
            receiptStep([&] { out.line(QString()); });
        const double transType = number(l.transType);
        // Only a positive IOU amount asks for the note; an IOU line with zero or a negative amount
        // prints as an ordinary line.
        if (transType == code(TransTypeCode::IOU) && number(l.amount) > 0)
            iou = true;
        if (transType == code(TransTypeCode::Product)) {
            receiptStep([&] {
                // A Null product number drops this whole detail line, but the description line
                // below is still tried. Zero parts are left out: product 123 with quantity 0,
                // price 0 and discount 10 gives "123 -10% rab.".
                QString detail = textOf(l.productID).trimmed();
                if (number(l.qty) != 0)
                    detail += QStringLiteral(" x ") + quantityText(number(l.qty));
                if (number(l.price) != 0)
                    detail += QStringLiteral(" x ") + formatFixed(number(l.price), 2) + QStringLiteral(" kr.");
                detail += QLatin1Char(' ');
                if (number(l.discount) != 0)
                    detail += QStringLiteral("-") + formatFixed(number(l.discount), 0) + QStringLiteral("% rab.");
                out.leftRight(detail, QString());
            });
        }
        // A line whose product number is exactly "x" gets no description line; a Null number does
        // not count as "x".
        if (l.productID.isNull() || l.productID.toText() != QLatin1String("x")) {
            receiptStep([&] {
                // A Null amount goes to textOf for its exception, which drops the description as
                // well. A zero amount keeps the description and leaves the right side empty.
                const QString amount = l.amount.isNull() ? textOf(l.amount)
                                       : number(l.amount) != 0 ? formatFixed(number(l.amount), 2)
                                                               : QString();
                out.leftRight(textOf(l.description).trimmed(), amount);
            });
        }
    }
    return iou;
}

void iouSection(const TextOutput &out, bool iou)
{
    // This blank line parts the sale lines from the footer even when there is no note.
    receiptStep([&] { out.line(QString()); });
    if (!iou)
        return;
    receiptStep([&] { out.line(QString()); });
    receiptStep([&] { out.line(QString()); });
    // The Windows output has an empty command, and calling it would throw, so serial is tested
    // first.
    if (out.serial)
        receiptStep([&] { out.command(EmphasisOn); });
    receiptStep([&] { out.line(CenterText(QStringLiteral(" *** TILGODELAPP *** "), ReceiptTextWidth)); });
    // Leaves room above the dashed line for the signature or stamp.
    for (int i = 0; i < (out.serial ? 4 : 2); ++i)
        receiptStep([&] { out.line(QString()); });
    receiptStep([&] { out.line(CenterText(QString(25, QLatin1Char('-')), ReceiptTextWidth)); });
    receiptStep([&] { out.line(CenterText(QStringLiteral("Signatur/Stempel"), ReceiptTextWidth)); });
    // Has to follow the note, or the footer and the next copy would be emphasised too.
    if (out.serial)
        receiptStep([&] { out.command(EmphasisOff); });
    receiptStep([&] { out.line(QString()); });
    receiptStep([&] { out.line(QString()); });
}

void footer(const TextOutput &out)
{
    // These four are printed even when blank and so keep their place; the three after them appear
    // only with text.
    for (const char *column : {"TotalText1", "TotalText2", "TotalText3", "TotalText4"})
        receiptStep([&] { out.line(CenterText(optionText(QString::fromLatin1(column)), ReceiptTextWidth)); });
    for (const char *column : {"TotalText5", "TotalText6", "TotalText7"}) {
        const QString text = optionText(QString::fromLatin1(column));
        if (!text.trimmed().isEmpty())
            receiptStep([&] { out.line(CenterText(text, ReceiptTextWidth)); });
    }
}

void receiptCopy(const TextOutput &out, qint32 salesID, const std::vector<StoredLine> &lines)
{
    head(out, salesID);
    const bool iou = body(out, lines);
    iouSection(out, iou);
    footer(out);
}

// True only for a drawer port that is set and differs from the display's: 3 against 2 is true, 2
// against 2 and 0 against 2 are false. When false, the open command goes through the printer.
bool drawerOnOwnPort()
{
    const double drawer = number(gs().rsOptions->value(QStringLiteral("Long2")));
    return drawer != 0 && drawer != number(gs().rsOptions->value(QStringLiteral("MetoDisplayCommPort")));
}

void serialReceipt(qint32 salesID, qint32 copies, qint32 mode)
{
    const TextOutput out{true, [](const QString &text) { PrintSerialLine(text); },
                         [](const QString &left, const QString &right) {
                             PrintSerialLeftRight(left, QString(), right, QString());
                         },
                         [](const QByteArray &command) { PrintSerialCommand(command); }};
    {
        // The inner block ends this name before the printer's begins, so a display failure is not
        // blamed on the printer.
        const ReceiptPart part(DisplayPart);
        receiptStep([] { ResetDisplay(); });
    }
    const ReceiptPart part(SerialPrinterPart);
    std::vector<StoredLine> lines;
    // If reading fails, lines stays empty: no copy is printed, but the drawer, the reset and the
    // display still get their turn.
    receiptStep([&] { lines = readLines(salesID); });
    if (!lines.empty()) {
        for (qint32 copy = 1; copy <= copies; ++copy) {
            if (copy > 1) {
                // The cut belongs to the copy already printed, so its failure is listed under that
                // copy. With 3 copies this runs twice, before copies 2 and 3.
                const ReceiptPart previous(copyName(SerialPrinterPart, copy - 1, copies));
                receiptStep([] { PrintSerialCommand(DeviceCommand::CutPaperCmd); });
            }
            const ReceiptPart thisCopy(copyName(SerialPrinterPart, copy, copies));
            receiptCopy(out, salesID, lines);
            for (int i = 0; i < 5; ++i)
                receiptStep([] { PrintSerialLine(QStringLiteral(" ")); });
        }
    }
    // Outside the copy loop, so a completed sale opens the drawer once however many copies are
    // printed, and also when no line could be read.
    if (optionIsTrue(QStringLiteral("MetoDrawerSetup")) && mode == 1) {
        const ReceiptPart drawer(DrawerPart);
        if (drawerOnOwnPort())
            receiptStep([] { SendSerialCommand(DeviceCommand::OpenDrawerCmd); });
        else
            receiptStep([] { PrintSerialCommand(DeviceCommand::OpenDrawerCmd); });
    }
    // Comes after the drawer, whose open command may itself go through this printer.
    receiptStep([] { ResetSerialPrinter(); });
    Pause(0.1);
    const ReceiptPart display(DisplayPart);
    receiptStep([] {
        // These amounts come from the running totals of the open sale, not from the stored lines
        // printed above.
        ShowOnDisplay(QStringLiteral("Totalt"), formatFixed(gs().SaleTotal, 2), QStringLiteral("Tilbake"),
                      formatFixed(gs().SaleTotal - openSale().paidTotal(), 2));
    });
}

void windowsReceipt(qint32 salesID, qint32 copies, qint32 mode)
{
    const TextOutput out{false, [](const QString &text) { PrintLine(text); },
                         [](const QString &left, const QString &right) {
                             PrintLines(left, QString(), right, QString());
                         },
                         {}};
    {
        const ReceiptPart part(QStringLiteral("Kvitteringsskriveren"));
        receiptStep([] { SetEpsonFont(); });
    }
    // The printer is named once it is chosen.
    const QString printer = QStringLiteral("Kvitteringsskriveren %1").arg(Printer().DeviceName()).trimmed();
    const ReceiptPart part(printer);
    std::vector<StoredLine> lines;
    // One read serves all copies, so they show the same lines.
    receiptStep([&] { lines = readLines(salesID); });
    // A copy's job goes out with the cut before the next copy, the last
    // copy's with the end of the print.
    for (qint32 copy = 1; copy <= copies && !lines.empty(); ++copy) {
        if (copy > 1) {
            const ReceiptPart previous(copyName(printer, copy - 1, copies));
            receiptStep([] { CutPaper(); });
        }
        const ReceiptPart thisCopy(copyName(printer, copy, copies));
        receiptCopy(out, salesID, lines);
    }
    {
        // Without lines no copy was started, so a failure here is listed under the printer alone.
        // Otherwise the job being ended is the last copy's.
        const ReceiptPart last(lines.empty() ? printer : copyName(printer, copies, copies));
        receiptStep([] { EndPrint(); });
    }
    receiptStep([] { CutPaper(); });
    // The mode alone decides here; MetoDrawerSetup is not consulted as it is for the serial
    // printer.
    if (mode == 1) {
        const ReceiptPart drawer(DrawerPart);
        receiptStep([] { OpenCashDrawer(); });
    }
}

} // namespace

ReceiptPart::ReceiptPart(const QString &what)
{
    // Outside a PrintReceipt call there is no list to name, and the object does nothing. Parts
    // must end in reverse order of their start, as local variables do, for the right name to
    // return.
    if (printing) {
        m_before = printing->part;
        printing->part = what;
    }
}

ReceiptPart::~ReceiptPart()
{
    if (printing)
        printing->part = m_before;
}

void receiptStep(const std::function<void()> &work)
{
    // A failing step is skipped; the receipt goes on with the next.
    try {
        // DroppedLine derives from nothing, so it has its own handler, which stays silent: a
        // dropped line is part of the layout and not a failure.
        work();
    } catch (const DroppedLine &) {
    } catch (const ReportError &e) {
        // Shown even when no PrintReceipt is under way, and not added to the list, so the operator
        // is not told twice.
        if (e.number() == ReportError::MissingReportFile) {
            prompt().messageBox(QStringLiteral("Mangler en rapportfil. Rutinen fortsetter.\n\n%1:%2")
                                    .arg(e.number())
                                    .arg(e.description()),
                                MsgButtons::OK, MsgIcon::Exclamation, ProgramTitle);
        } else if (printing) {
            printing->add(QString::fromUtf8(e.what()));
        }
    } catch (const std::exception &e) {
        // Without a list the failure is passed over and the caller goes on.
        if (printing)
            printing->add(QString::fromUtf8(e.what()));
    }
}

void PrintReceipt(qint32 salesID, qint32 copies, qint32 mode)
{
    ReceiptFailures failures;
    // Keeps the list of an enclosing call, if there is one, so that a nested receipt does not mix
    // its failures into it.
    ReceiptFailures *const outer = std::exchange(printing, &failures);
    // Whatever happens, the next receipt starts with a list of its own.
    struct Restore
    {
        ReceiptFailures *outer;
        // The restore object is declared after failures and therefore destroyed before it, so
        // printing does not point at a list that is gone.
        ~Restore() { printing = outer; }
    } restore{outer};
    // A sale number or copy count of zero or less prints nothing; the focus still moves to the
    // entry field.
    if (salesID > 0 && copies > 0) {
        receiptStep([&] {
            // Seek searches by the current index, so the index has to be set first.
            gs().rsSales->setIndex(QStringLiteral("PrimaryKey"));
            gs().rsSales->Seek(QStringLiteral("="), {Value(qint64(salesID))});
        });
        const bool meto = optionIsTrue(QStringLiteral("MetoPrinterSetup"));
        const bool creditToWin = optionIsTrue(QStringLiteral("CreditToWinPrinter"));
        // Mode 1 goes to the serial printer whenever it is set up, modes 0 and 2 only without
        // CreditToWinPrinter, and mode 6 not at all.
        if (meto && (mode == 1 || ((mode == 0 || mode == 2) && !creditToWin)))
            serialReceipt(salesID, copies, mode);
        const bool epson = optionIsTrue(QStringLiteral("Epson"));
        if (epson)
            windowsReceipt(salesID, copies, mode);
        // The report serves when neither text printer is set up. It also takes mode 0 under
        // CreditToWinPrinter, where the serial printer was passed over; with Epson set, that sale
        // is printed both ways.
        if ((!epson && !meto) || (creditToWin && mode == 0))
            PrintReceiptReport(salesID, copies, mode);
    }
    receiptStep([] { openSale().focusEntry(); });
    if (!failures.failed.empty()) {
        QStringList lines;
        // The two-text form of arg fills both places in one pass, so a "%2" inside a part name or
        // failure text stays as it is.
        for (const auto &[part, failure] : failures.failed)
            lines << QStringLiteral("%1: %2").arg(part, failure);
        msgBox(QStringLiteral("Kvitteringen for bong nr. %1 ble ikke skrevet ut helt. Dette feilet:\n\n%2\n\nSalget er lagret.")
                   .arg(QString::number(salesID), lines.join(QLatin1Char('\n'))),
               MsgIcon::Exclamation, gs().AppTitle);
    }
}

} // namespace br
