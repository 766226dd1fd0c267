#pragma once

#include <type_traits>

namespace br {

// Kind of a receipt line (SalesLines.TransType).
enum class TransTypeCode : int {
    Text = 0,            // sub-total, TOTAL, VAT, the rounding line and other texts
    Product = 1,
    ReturnToStock = 2,   // returned product put back in stock
    Cash = 10,
    Change = 11,
    BankCard = 12,
    Credit = 13,
    AdvancePayment = 14,
    InvoicePayment = 15,
    IOU = 16,
    Card1 = 21,          // the seven named payment keys Card1Name .. Card7Name
    Card2 = 22,
    Card3 = 23,
    Card4 = 24,
    Card5 = 25,
    Card6 = 26,
    Card7 = 27,
    RoomCharge = 30,
    GoodsReceived = 60,
};

// Queries take every code from 20 to 29 as a named payment key.
inline constexpr int CardRangeFirst = 20;
inline constexpr int CardRangeLast = 29;

// Kind of a stored sale document (Sales.SalesType).
enum class SalesTypeCode : int {
    InProgress = 0,      // also a cancelled sale
    Completed = 1,
    Credit = 2,
    Quote = 3,
    Loan = 4,
    RoomBillOpen = 5,
    GoodsReceived = 6,
    RoomBillSettled = 99,
};

// Settlement of a sale (Sales.SalesStatus).
enum class SalesStatusCode : int {
    NotSettled = 0,
    Settled = 1,         // by a day-end, which also writes DayEndNo and DayEndDate
};

// Export state of a master-data row (Status of Products, Customers, PriceMatrix).
enum class ExportStatusCode : int {
    InStep = 0,          // as the accounting system has it
    CreatedInTill = 1,
    ChangedInTill = 2,
};

// The number stored in the column.
template <typename E>
    requires std::is_enum_v<E>
constexpr int code(E e)
{
    return static_cast<int>(e);
}

} // namespace br
