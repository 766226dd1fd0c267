/*
 * Builds the H and L records of the order file as text with fixed blanks between the values, and
 * finds a receipt number among H records already there. Values pass through textOf or amountOf,
 * which both end in placeable, so none can add a column or a line. A head must be written before
 * its lines, since it resets the line counter that the writer shares with its caller.
 */
#include "accounting/OrderFileRecords.h"

#include "base/Helpers.h"
#include "base/Windows1252.h"

#include <limits>

namespace br {

namespace {

// A separator or a line end inside a value would shift every column after
// it or start a record of its own.
QString placeable(QString text)
{
    for (QChar &c : text) {
        if (c == u';' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    // Trimming comes after the replacement, so a line end at the edge of a value goes too: "Oslo"
    // with CR LF behind it becomes "Oslo", and "A;B" becomes "A B".
    return trimSpaces(text);
}

QString textOf(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
        return QString();
    case Value::Type::Double: {
        Value copy = value;
        return placeable(ToDotString(copy));
    }
    default:
        return placeable(value.toText());
    }
}

QString amountOf(const Value &value)
{
    Value copy = value;
    return placeable(ToDotString(copy));
}

void appendLine(QByteArray &file, const QString &record)
{
    file += toWindows1252(record);
    file += "\r\n";
}

} // namespace

QByteArray orderFileHeader()
{
    return QByteArrayLiteral("7;6;\r\n");
}

bool orderFileHoldsReceipt(const QByteArray &file, qint64 receiptNo)
{
    const QByteArray wanted = QByteArray::number(receiptNo);
    qsizetype start = 0;
    while (start < file.size()) {
        qsizetype end = file.indexOf('\n', start);
        // A last line without a line end is still searched.
        if (end < 0)
            end = file.size();
        const QByteArray line = file.mid(start, end - start);
        start = end + 1;
        if (!line.startsWith("H;"))
            continue;
        const QList<QByteArray> columns = line.split(';');
        // Index 34 is column 35. The head writes a blank after the receipt number, so the column
        // reads "4711 " and must be trimmed before the comparison, which is between digits as
        // text.
        if (columns.size() > 34 && columns[34].trimmed() == wanted)
            return true;
    }
    return false;
}

void OrderRecordWriter::WriteEDIOrderHead(const OrderHead &head, const Value &stockNo)
{
    m_lineNo = 1;
    const QString yourRef = m_layout == OrderRecordLayout::Till ? textOf(head.YourRef) : QString();
    // The number of semicolons between two values sets the column of the later one: CustomerName
    // is column 8, and the 15 semicolons after it put OrderDate in column 23. Adding or dropping
    // one moves all that follows, including the receipt number that orderFileHoldsReceipt looks
    // for.
    const QString record =
        QStringLiteral("H; ; ;") + textOf(head.OrderType) + QStringLiteral("; ;") + textOf(head.Column6)
        + u';' + textOf(head.CustomerNo) + QStringLiteral("; ") + textOf(head.CustomerName)
        + QStringLiteral("; ; ; ; ; ; ; ; ; ; ; ; ; ; ;") + textOf(head.OrderDate)
        + QStringLiteral("; ; ; ; ; ; ; ; ; ; ; ;") + textOf(head.ReceiptNo) + QStringLiteral(" ; ; ; ; ;")
        + textOf(head.OrderKind) + QStringLiteral("; ; ;") + textOf(head.DeptNo) + QStringLiteral(" ;")
        + textOf(head.Project) + QStringLiteral(" ;") + textOf(head.Column45) + QStringLiteral(" ;")
        + textOf(head.Column46) + QStringLiteral(" ;") + textOf(head.Column47) + QStringLiteral(" ;")
        + textOf(head.Column48) + QStringLiteral(" ; ; ; ; ; ; ; ; ; ") + textOf(head.OurRef)
        + QStringLiteral("; ") + yourRef + QStringLiteral("; ; ; ; ") + textOf(head.SellerNo)
        + QStringLiteral("; ") + textOf(NullToZero(stockNo)) + QStringLiteral("; ; ; ; ;");
    appendLine(m_file, record);
}

void OrderRecordWriter::WriteEDIOrderLine(const OrderLine &line)
{
    QString lineNo;
    if (m_layout == OrderRecordLayout::Till) {
        if (m_lineNo > std::numeric_limits<qint16>::max() || m_lineNo < std::numeric_limits<qint16>::min())
            throw OrderLineOverflow();
        lineNo = QString::number(m_lineNo);
    }
    QString record = QStringLiteral("L; ") + lineNo + u';' + textOf(line.ProductNo) + u';'
                     + textOf(line.Description) + QStringLiteral("; ") + amountOf(line.Quantity) + u';'
                     + amountOf(line.Price) + QStringLiteral("; ") + amountOf(line.CostPrice)
                     + QStringLiteral(" ; ; ; ; ; ;") + amountOf(line.Discount) + QStringLiteral("; ; ; ;")
                     + textOf(line.Column17) + u';' + textOf(line.Column18) + u';' + textOf(line.Column19);
    // Fills columns 20 to 65 with their fixed blank; the semicolon after the loop closes column
    // 65.
    for (int i = 0; i < 46; ++i)
        record += QStringLiteral("; ");
    record += u';';
    appendLine(m_file, record);
    if (m_layout == OrderRecordLayout::Till)
        ++m_lineNo;
}

} // namespace br
