#include "tender/OrderExport.h"

#include "accounting/AccountingWorkFile.h"
#include "sales/Codes.h"
#include "core/Connections.h"
#include "db/Database.h"
#include "base/EndProgram.h"
#include "base/FileFailure.h"
#include "base/NumberedError.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "accounting/OrderFileRecords.h"
#include "base/Paths.h"
#include "base/ReplaceFile.h"
#include "base/WholeFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace br {

namespace {

// A failing read or write of the order file, by its errno.
struct FileFailure
{
    int error;
};

// The run-time error number of an order too long for the file.
constexpr int ErrOverflow = 6;

// "####0.00" with a decimal comma (`shown`), a quantity to the gram
// (quantityText); Null stays Null, which the line writer writes as 0.
Value exportText(const Value &v, QString (*shown)(double) = moneyText)
{
    if (v.isNull() || v.isEmpty())
        return Value::null();
    return Value(shown(v.toDouble()));
}

QString cleanText(const Value &v)
{
    QString text = v.toText();
    return StripIllegalChars(text);
}

QString reference(const Value &v)
{
    QString text = NullToSpace(v);
    return StripIllegalChars(text).left(20);
}

OrderHead headOf(Recordset &sale, Recordset &options)
{
    const int type = int(sale.value(QStringLiteral("SalesType")).toInteger());
    const bool isLoan = type == code(SalesTypeCode::Loan);
    const bool creditToOrder = type == code(SalesTypeCode::Credit)
                               && options.value(QStringLiteral("CreditToOrder")).toBool();
    qint64 orderType = OrderTypeSale;
    if (creditToOrder || isLoan) {
        orderType = options.value(QStringLiteral("OrdTp")).toInteger();
        if (orderType == 0)
            orderType = 1;
    }

    OrderHead h;
    h.OrderKind = isLoan ? OrderKindLoan : OrderKindSale;
    h.OrderType = orderType;
    h.OrderDate = sale.value(QStringLiteral("SalesDate"));
    h.Column6 = 0;
    h.CustomerNo = sale.value(QStringLiteral("CustomerID"));
    h.CustomerName = NullToSpace(cleanText(sale.value(QStringLiteral("CustomerName"))));
    h.SellerNo = sale.value(QStringLiteral("SelBuy"));
    h.DeptNo = NullToZero(options.value(QStringLiteral("DeptNo")));
    h.Project = NullToZero(NullToSpace(sale.value(QStringLiteral("Project"))));
    h.Column45 = h.Column46 = h.Column47 = h.Column48 = 0;
    h.ReceiptNo = sale.value(QStringLiteral("ID"));
    h.OurRef = reference(sale.value(QStringLiteral("OurRef")));
    h.YourRef = reference(sale.value(QStringLiteral("YourRef")));
    return h;
}

OrderLine lineOf(Recordset &line, bool netPrices)
{
    Value price = line.value(QStringLiteral("Price"));
    // A sub-product line (Long4 2) carries its price as it is.
    if (netPrices && !price.isNull() && line.value(QStringLiteral("Long4")).toInteger() != 2) {
        const double rate = GetTaxRate(line.value(QStringLiteral("VATCode")));
        price = Value(price.toDouble() * 100.0 / (100.0 + rate));
    }
    OrderLine l;
    l.Column17 = QString();
    l.Column18 = 0;
    l.Column19 = 0;
    l.ProductNo = line.value(QStringLiteral("ProductID"));
    l.Description = cleanText(line.value(QStringLiteral("Description")));
    l.Quantity = exportText(line.value(QStringLiteral("Qty")), quantityText);
    l.Price = exportText(price);
    l.Discount = exportText(line.value(QStringLiteral("Discount")));
    l.CostPrice = exportText(line.value(QStringLiteral("CostPrice")));
    return l;
}

// The order file as it stands, or the header line of a new one. A file that
// is there but cannot be read is a failure: writing without its orders
// would lose them.
QByteArray currentOrderFile(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT)
            return orderFileHeader();
        throw FileFailure{errno};
    }
    QByteArray file;
    if (const int err = readWholeFile(path, file))
        throw FileFailure{err};
    return file;
}

// The order file's path as the operator knows it.
QString orderFileName()
{
    return localPath(gs().EDIFileName);
}

// What stands when the order did not reach the file: the close was committed
// before the export, with the record of the order to come (PendingOrders),
// and the till's start writes every recorded order.
QString keptAndNext(qint32 Bong)
{
    return QStringLiteral("Bong nr. %1 er avsluttet og lagret i kassen, men ordren er ikke skrevet til EDI-filen '%2'. "
                          "Ordren venter i kassen og skrives til EDI-filen neste gang kassen startes.")
        .arg(Bong)
        .arg(orderFileName());
}

// The cause of a failed read or write of the order file, in the operator's
// words, with what to do.
QString orderFileCause(int error)
{
    const QString cause = fileFailureCause(error);
    if (!cause.isEmpty())
        return cause;
    if (error == ENOENT || error == ENOTDIR)
        return QStringLiteral("Mappen til EDI-filen finnes ikke, eller kassen når den ikke. Sjekk at mappen finnes og "
                              "at kassen når den (en nettverksdisk må være tilkoblet).");
    return QStringLiteral("EDI-filen kunne ikke leses eller skrives.");
}

// The export's end on a failure the till cannot go on from: the lead (the
// cause and what to do), what stands, then the error number and the
// system's or the database's own words as the detail.
[[noreturn]] void reportAndEnd(const QString &lead, qint32 Bong, const QString &detail)
{
    msgBox(withDetail(lead + QLatin1Char('\n') + keptAndNext(Bong)
                          + QStringLiteral(" Rett feilen og start kassen igjen. Programmet avsluttes."),
                      detail),
           MsgIcon::Critical, gs().AppTitle);
    EndProgram(1);
}

QString pointID()
{
    return NullToSpace(Value(gs().PointID));
}

// The record goes once the order file holds the order. A failure here only
// means the start looks again, and finds the order in the file.
void forgetPendingOrder(qint32 Bong)
{
    try {
        gs().db->Execute(QStringLiteral("DELETE FROM PendingOrders WHERE SalesID = ?"), {Value(Bong)}, dbFailOnError);
    } catch (const DbError &) {
    }
}

} // namespace

void RecordPendingOrder(qint32 Bong)
{
    gs().db->Execute(QStringLiteral("INSERT INTO PendingOrders (SalesID, PointID, Created) VALUES (?, ?, ?)"),
                     {Value(Bong), Value(pointID()), Value(GetNow())}, dbFailOnError);
}

void FinishPendingOrders()
{
    GlobalState &g = gs();
    std::vector<qint32> pending;
    try {
        auto rs = g.db->OpenRecordset(QStringLiteral("SELECT SalesID FROM PendingOrders WHERE PointID = ? ORDER BY SalesID"),
                                      {Value(pointID())}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            pending.push_back(qint32(rs->value(0).toInteger()));
    } catch (const DbError &e) {
        msgBox(QStringLiteral("Ordre som venter på ordrefilen, kunne ikke finnes.\n%1 - %2").arg(e.number()).arg(e.description()),
               MsgIcon::Exclamation, g.AppTitle);
        return;
    }
    for (const qint32 Bong : pending) {
        if (!g.IsOnline) {
            forgetPendingOrder(Bong); // the day-end's order export takes the sale
            continue;
        }
        QByteArray file;
        try {
            file = currentOrderFile(QFile::encodeName(localPath(g.EDIFileName)));
        } catch (const FileFailure &) {
            // WriteEDIOrder meets the same failure and says it.
        }
        if (orderFileHoldsReceipt(file, Bong)) {
            forgetPendingOrder(Bong);
            continue;
        }
        // A sale no longer to export loses its record; a failure, told, keeps
        // it, and the rest wait for the next start with it.
        if (!WriteEDIOrder(Bong)
            && g.db->OpenRecordset(QStringLiteral("SELECT SalesID FROM PendingOrders WHERE SalesID = ?"), {Value(Bong)},
                                   dbOpenSnapshot)
                   ->RecordCount()
                   > 0)
            return;
    }
}

bool WriteEDIOrder(qint32 Bong)
{
    GlobalState &g = gs();
    try {
        auto sale = g.db->OpenRecordset(
            QStringLiteral("SELECT * FROM Sales WHERE (SalesType = ? OR SalesType = ? OR SalesType = ?) "
                           "AND SalesStatus = ? AND ID = ?"),
            {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit), code(SalesTypeCode::Loan),
             code(SalesStatusCode::NotSettled), Bong},
            dbOpenSnapshot);
        if (sale->Eof()) {
            forgetPendingOrder(Bong);
            return false;
        }

        const QByteArray path = QFile::encodeName(localPath(g.EDIFileName));
        QByteArray file = currentOrderFile(path);

        Recordset &options = *g.rsOptions;
        OrderRecordWriter writer(file, OrderRecordLayout::Till, g.EDILineNo);
        writer.WriteEDIOrderHead(headOf(*sale, options), options.value(QStringLiteral("StockNo")));

        const bool netPrices = options.value(QStringLiteral("GrossPrices")).toInteger() == 0;
        auto lines = g.db->OpenRecordset(
            QStringLiteral("SELECT * FROM SalesLines WHERE SalesID = ? AND (TransType = ? OR TransType = ?) "
                           "ORDER BY LineNo"),
            {sale->value(QStringLiteral("ID")), code(TransTypeCode::Product), code(TransTypeCode::ReturnToStock)},
            dbOpenSnapshot);
        for (; !lines->Eof(); lines->MoveNext())
            writer.WriteEDIOrderLine(lineOf(*lines, netPrices));

        ReplaceFailure failure;
        if (!replaceFile(QFile::decodeName(path), file, &failure))
            throw FileFailure{failure.code != 0 ? failure.code : EIO};
        forgetPendingOrder(Bong);
        return true;
    } catch (const FileFailure &f) {
        const int number = fileErrorNumber(f.error);
        const QString system = QString::fromLocal8Bit(std::strerror(f.error));
        if (number == ErrPermissionDenied) {
            // Another program may hold the file for a moment.
            Pause(5);
            msgBox(withDetail(QStringLiteral("Kan ikke skrive til EDI-filen. Noter Bongnummeret og behold en kopi av "
                                             "salget.\n")
                                  + orderFileCause(f.error) + QLatin1Char('\n') + keptAndNext(Bong),
                              QStringLiteral("Feil nr. %1: %2").arg(number).arg(system)),
                   MsgIcon::Critical, g.AppTitle);
            return false;
        }
        reportAndEnd(orderFileCause(f.error), Bong, QStringLiteral("Feil nr. %1: %2").arg(number).arg(system));
    } catch (const OrderLineOverflow &) {
        // It would not fit at the next start either: the record goes, and
        // the operator enters the order by hand.
        forgetPendingOrder(Bong);
        msgBox(QStringLiteral("Bong nr. %1 har for mange varelinjer til at ordren får plass i EDI-filen '%2'. Salget er "
                              "avsluttet og lagret i kassen, men ordren må legges inn for hånd i regnskapssystemet. "
                              "Programmet avsluttes.\nFeil nr. %3: Overflow")
                   .arg(Bong)
                   .arg(orderFileName())
                   .arg(ErrOverflow),
               MsgIcon::Critical, g.AppTitle);
        EndProgram(1);
    } catch (const DbError &e) {
        // Not a failure of the file: the sale could not be read. The
        // database's own lead names its cause (a full or failing disk).
        const QString description = e.description();
        const qsizetype lineEnd = description.indexOf(QLatin1Char('\n'));
        const QString dbLead = lineEnd < 0 ? description : description.left(lineEnd);
        const QString dbDetail = lineEnd < 0 ? QString() : description.mid(lineEnd + 1);
        reportAndEnd(dbLead
                         + QStringLiteral("\nSalget på bong nr. %1 kunne ikke leses fra databasen da ordren skulle "
                                          "skrives til EDI-filen.")
                               .arg(Bong),
                     Bong,
                     QStringLiteral("Feil nr. %1").arg(e.number())
                         + (dbDetail.isEmpty() ? QString() : QStringLiteral(": ") + dbDetail));
    }
}

} // namespace br
