#pragma once

#include "base/Value.h"

#include <QByteArray>
#include <QtGlobal>

#include <stdexcept>

namespace br {

// The order file of the accounting system: a header line, then per order one
// H record (its head) followed by one L record per order line. Lines are
// Windows-1252 and end with CR LF; columns are separated by ";" with no
// quoting, and many columns hold one fixed blank.

// The first line of a new order file, with its line end.
QByteArray orderFileHeader();

// Whether the order file holds an order (an H record) with this receipt
// number (column 35).
bool orderFileHoldsReceipt(const QByteArray &file, qint64 receiptNo);

// Order kinds (column 40) and order types (column 4) the callers pass.
inline constexpr int OrderKindSale = 1;          // completed or credit sale
inline constexpr int OrderKindLoan = 3;
inline constexpr int OrderKindGoodsReceived = 6;
inline constexpr int OrderTypeSale = 4;
inline constexpr int OrderTypeGoodsReceived = 1;

// The values of an H record. Each is written as its text, trimmed of spaces:
// a text as it is, a whole number in decimal digits, a decimal number with a
// point, Null or Empty as nothing (the column keeps only its fixed blank).
struct OrderHead
{
    Value OrderKind;    // column 40
    Value OrderType;    // column 4
    Value OrderDate;    // column 23, yyyymmdd
    Value Column6;
    Value CustomerNo;   // column 7
    Value CustomerName; // column 8
    Value SellerNo;     // column 62
    Value DeptNo;       // column 43
    Value Project;      // column 44
    Value Column45;
    Value Column46;
    Value Column47;
    Value Column48;
    Value ReceiptNo;    // column 35
    Value OurRef;       // column 57
    Value YourRef;      // column 58; the server's layout leaves it blank
};

// The values of an L record. The four amounts are written with a decimal
// point (a comma becomes a point); Null, empty or not a number gives 0.
struct OrderLine
{
    Value ProductNo;   // column 3
    Value Description; // column 4
    Value Quantity;    // column 5
    Value Price;       // column 6
    Value Discount;    // column 13
    Value CostPrice;   // column 7
    Value Column17;
    Value Column18;
    Value Column19;
};

// The till numbers the lines of each order and writes the head's YourRef;
// the day-end server's records carry no line number (column 2 blank) and
// leave column 58 blank.
enum class OrderRecordLayout { Till, Server };

// An L record whose line number no longer fits the format's 16 bits (an
// order of more than 32,767 lines). Nothing is written.
class OrderLineOverflow : public std::overflow_error
{
public:
    OrderLineOverflow() : std::overflow_error("order line number out of range") {}
};

// Appends records to the bytes of an order file. The line counter belongs to
// the caller (the till keeps one for the life of the program): every head
// sets it to 1 and every line writes it and adds 1.
//
// No value can break the layout: a ";", CR or LF inside a value is written
// as a blank.
class OrderRecordWriter
{
public:
    OrderRecordWriter(QByteArray &file, OrderRecordLayout layout, qint32 &lineNo)
        : m_file(file), m_layout(layout), m_lineNo(lineNo) {}

    // `stockNo` is Options.StockNo; Null, empty or not a number gives 0.
    void WriteEDIOrderHead(const OrderHead &head, const Value &stockNo);
    void WriteEDIOrderLine(const OrderLine &line);

private:
    QByteArray &m_file;
    OrderRecordLayout m_layout;
    qint32 &m_lineNo;
};

} // namespace br
