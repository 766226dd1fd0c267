/*
 * Prints or exports one sale through the shared report control. The control is filled in a fixed
 * order: begin, the report file for the kind of sale, the data file and a filter on the sale's ID,
 * then the destination and printer, and last PrintReport. The text file route returns early, while
 * the other route may also open the drawer. Steps run through receiptStep, so failures land in the
 * list kept by PrintReceipt, which also places rsSales on the sale beforehand.
 */
#include "tender/ReceiptReport.h"

#include "sales/Codes.h"
#include "devices/CustomerDisplay.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"
#include "base/Paths.h"
#include "devices/PrinterCheck.h"
#include "tender/ReceiptPrint.h"
#include "devices/ReceiptPrinter.h"
#include "report/ReportControl.h"
#include "salemodel/SaleModel.h"

namespace br {

namespace {

constexpr int TextFileDestination = 2;
// A value of the option Long4, not a report destination: it is turned into destination 1 and
// selects the DefaultPrinter settings.
constexpr int GeneralPrinter = 4;

Value reportOption(const QString &column)
{
    return gs().rsOptions->value(column);
}

qint64 optionNumber(const QString &column)
{
    const Value v = reportOption(column);
    return v.isNumericType() || (v.isText() && IsNumber(v)) ? v.toInteger() : 0;
}

// Called after PrintReport, since the status tells how that run ended.
void askAboutCancel(const ReportControl &report)
{
    if (report.Status() == ReportControl::Cancelled)
        msgBox(QStringLiteral("Rapporten ble avbrutt av bruker."), MsgIcon::Exclamation, gs().AppTitle);
}

// The prefix picks a set of three options: "DefaultPrinter" reads DefaultPrinterName,
// DefaultPrinterPort and DefaultPrinterDriver. A blank option leaves that property of the report
// as it was.
void setPrinter(ReportControl &report, const QString &prefix)
{
    const QString name = reportOption(prefix + QStringLiteral("Name")).toText();
    const QString port = reportOption(prefix + QStringLiteral("Port")).toText();
    const QString driver = reportOption(prefix + QStringLiteral("Driver")).toText();
    if (!name.trimmed().isEmpty())
        report.PrinterName = name;
    if (!port.trimmed().isEmpty())
        report.PrinterPort = port;
    if (!driver.trimmed().isEmpty())
        report.PrinterDriver = driver;
}

// What the printed sale is, by its own SalesType; the open sale's flags only
// when the sale's row cannot be read.
struct PrintedKind
{
    bool quote = false;
    bool roomCharge = false;
    bool goodsReceived = false;
};

PrintedKind saleKind(qint32 salesID)
{
    const GlobalState &g = gs();
    try {
        Recordset &sales = *g.rsSales;
        // rsSales may stand on another row if the Seek failed, so its ID is checked first. A match
        // lets a stored quote be printed as a quote while an ordinary sale is open.
        if (sales.value(QStringLiteral("ID")).toInteger() == salesID) {
            const qint64 type = sales.value(QStringLiteral("SalesType")).toInteger();
            return {type == code(SalesTypeCode::Quote),
                    type == code(SalesTypeCode::RoomBillOpen) || type == code(SalesTypeCode::RoomBillSettled),
                    type == code(SalesTypeCode::GoodsReceived)};
        }
    } catch (const DbError &) {
    }
    return {openSale().is(SaleKind::Quote), g.IsRoomCharge, openSale().is(SaleKind::GoodsReceived)};
}

} // namespace

void PrintReceiptReport(qint32 salesID, qint32 copies, qint32 mode)
{
    GlobalState &g = gs();
    // Turned off only by a hotel report name of "0". The set-up still runs, and so does the drawer
    // step on the printer route.
    bool print = true;
    ReportControl &report = CrystalReport();
    const ReceiptPart part(QStringLiteral("Kvitteringsrapporten"));
    Pause(0.1);
    receiptStep([&] { report.begin(); });

    const PrintedKind kind = saleKind(salesID);
    receiptStep([&] {
        // Without a quote report of its own, a quote uses the ordinary receipt report; goods
        // received fall back the same way.
        if (kind.quote)
            report.ReportFileName = g.QuoteReportFileName.size() >= 1 ? g.QuoteReportFileName : g.ReceiptReportFileName;
        else if (kind.roomCharge) {
            if (g.HotelReceiptReportFileName == QLatin1String("0"))
                print = false;
            else
                report.ReportFileName = g.HotelReceiptReportFileName;
        } else if (!g.GoodsReceivedReportFileName.isEmpty() && kind.goodsReceived)
            report.ReportFileName = g.GoodsReceivedReportFileName;
        else
            report.ReportFileName = g.ReceiptReportFileName;
    });
    receiptStep([&] { report.setDataFiles(0, g.Datapath + QStringLiteral("\\BrastelPOS.mdb")); });
    // Limits the report to this sale: 1234 gives "({Sales.ID} = 1234)".
    receiptStep([&] { report.SelectionFormula = QStringLiteral("({Sales.ID} = %1)").arg(salesID); });

    if (optionNumber(QStringLiteral("ReceiptDestination")) == TextFileDestination) {
        receiptStep([&] {
            // The file is named after the sale's ID in the data folder, so sale 1234 goes to
            // 1234.txt.
            report.PrintFileName = g.Datapath + QStringLiteral("\\") + g.rsSales->value(QStringLiteral("ID")).toText()
                                   + QStringLiteral(".txt");
        });
        report.Destination = TextFileDestination;
        // One file is written whatever number of copies was asked for.
        report.CopiesToPrinter = 1;
        report.PrintFileType = 24;
        if (print) {
            receiptStep([&] { report.PrintReport(1); });
            receiptStep([&] { askAboutCancel(report); });
        }
        // Leaves before the printer choice and the drawer, so writing to a file opens no drawer.
        return;
    }

    const qint64 long4 = optionNumber(QStringLiteral("Long4"));
    receiptStep([&] {
        // Mode 0 follows Long4, where 4 becomes 1 and other values pass unchanged; the other modes
        // follow ReceiptDestination.
        report.Destination = mode == 0 ? int(long4 == GeneralPrinter ? 1 : long4)
                                       : int(optionNumber(QStringLiteral("ReceiptDestination")));
    });
    report.CopiesToPrinter = copies;
    if (mode == 2 || (mode == 0 && long4 == GeneralPrinter)) {
        // When set, this name replaces the file chosen above by the kind of sale.
        if (!g.ReceiptReportFileName2.isEmpty())
            report.ReportFileName = g.ReceiptReportFileName2;
        receiptStep([] { CheckDefaultPrinter(); });
        receiptStep([&] { setPrinter(report, QStringLiteral("DefaultPrinter")); });
    } else {
        receiptStep([&] { setPrinter(report, QStringLiteral("ReceiptPrinter")); });
    }
    report.WindowControlBox = true;
    report.WindowShowPrintBtn = true;
    report.WindowState = 2;
    if (print) {
        receiptStep([&] { report.PrintReport(2); });
        receiptStep([&] { askAboutCancel(report); });
    }
    if (optionIsTrue(QStringLiteral("MetoDrawerSetup")) && mode == 1) {
        const ReceiptPart drawerPart(QStringLiteral("Kassaskuffen"));
        const Value drawer = reportOption(QStringLiteral("Long2"));
        const Value port = reportOption(QStringLiteral("MetoDisplayCommPort"));
        // Ports 3 and 2 differ, so the drawer gets its own command; 2 and 2, or two Nulls, go
        // through the printer. The Null test keeps an unset port apart from a set one even if
        // their numbers compare equal.
        if (drawer.toDouble() != port.toDouble() || drawer.isNull() != port.isNull())
            receiptStep([] { SendSerialCommand(DeviceCommand::OpenDrawerCmd); });
        else
            receiptStep([] { PrintSerialCommand(DeviceCommand::OpenDrawerCmd); });
    }
}

} // namespace br
