#pragma once

#include <QString>

#include <array>
#include <vector>

namespace br {

// What the screen shows of the open sale: its header, the amount to pay and
// the entry line of one sale line.
enum class SaleField {
    SalesID,          // the receipt number, "<new>" or "<blank>" without a sale
    TotalAmount,      // the amount to pay (or the change) as shown
    CustomerNo,
    CustomerName,
    CustomerDiscount, // the customer's discount in per cent
    Operator,         // the operator's number
    OperatorName,
    ProductID,
    Description,
    Factor,
    Qty,
    Price,
    Discount,
    Amount,
    CostPrice,
};

constexpr int saleFieldCount = int(SaleField::CostPrice) + 1;

// One row of the receipt as the screen shows it: the line number (blank on
// a row that continues a line or notes a closed sale), the product number,
// the text, the amount right-aligned and the marker.
struct ReceiptRow
{
    QString lineNo, productID, text, amount, marker;

    bool operator==(const ReceiptRow &) const = default;
};

// What the open sale is stored as besides a sale: a quote, a loan or goods
// received (each set when the document is saved, cleared by the next sale).
enum class SaleKind {
    Quote,
    Loan,
    GoodsReceived,
};

// The window that shows the open sale and observes it: the main window. It
// shows each field the model changes and runs the field's own change
// handling at once, as typing does; what the operator types in a field it
// hands back to the model with SaleModel::entered. It takes part in the sale
// through the entry line's own routines (emptying the line, looking a
// product number up).
class SaleScreen
{
public:
    virtual ~SaleScreen() = default;
    virtual void showText(SaleField field, const QString &text) = 0;
    // The currency the amount is shown in (0 kroner, 1 euro, 2 dollars);
    // the screen runs the choice's own handling at once, as a click does.
    virtual void showCurrency(int index) = 0;
    // The receipt: a row added at its end, the rows cut back to `count`,
    // `row` brought wholly into sight.
    virtual void addReceiptRow(const ReceiptRow &row) = 0;
    virtual void cutReceipt(int count) = 0;
    virtual void showReceiptRow(int row) = 0;
    // Lays the empty receipt out again.
    virtual void setUpReceipt() = 0;
    virtual void focusEntry() = 0;
    virtual void lineReset() = 0;
    virtual void enterProductNumber(const QString &productNo) = 0;
};

// The open sale as the tenders, the documents, the receipt and the sale's
// own routines see and change it: its header (receipt number, customer,
// operator), the amount to pay, the entry line, what is due and paid, and
// the kind of document it is. The model holds the texts; the screen shows
// them. Nothing here knows the main window.
class SaleModel
{
public:
    // The screen that shows the sale from now on (the main window attaches
    // itself); nullptr detaches. Without one the sale keeps its texts, its
    // receipt's rows and its currency, and only laying the receipt out and
    // the entry line's routines need one.
    void attach(SaleScreen *screen) { m_screen = screen; }

    const QString &text(SaleField field) const { return m_fields[int(field)]; }
    // Holds the text and shows it; the screen runs the field's change
    // handling at once, before the writer's next step. Writing the text the
    // field holds changes nothing and runs nothing.
    void setText(SaleField field, const QString &text);
    // A text the screen's field took by itself (typed, or written by the
    // window's own code): held without showing it again.
    void entered(SaleField field, const QString &text) { m_fields[int(field)] = text; }
    // The header, entry line, (empty) receipt and currency (kroner) of a
    // till without a sale, as a new window shows them; tells no one (a new screen shows them
    // itself).
    void reset();

    const QString &salesID() const { return text(SaleField::SalesID); }
    const QString &customerNo() const { return text(SaleField::CustomerNo); }
    const QString &customerName() const { return text(SaleField::CustomerName); }
    const QString &operatorName() const { return text(SaleField::OperatorName); }

    // What is still due and what is paid so far of the open sale. Setting
    // them shows nothing: the sale's routines show the amount when they
    // have made it.
    //
    // Once a payment is taken the due is the cash-rounded total of the
    // lines (and money received) less what is paid, as the close settles
    // it: a line added after a part payment is not charged the rounding of
    // the amount that was due when the payment was taken.
    double amountDue() const;
    double paidTotal() const { return m_paidTotal; }
    // A due set anew, as before any payment.
    void setAmountDue(double amount)
    {
        m_open = amount;
        m_paymentTaken = false;
    }
    // A line's amount added to (or taken off) what is due.
    void addToDue(double amount) { m_open += amount; }
    void setPaidTotal(double amount) { m_paidTotal = amount; }
    // A sale read back: what its lines and money received leave, less what
    // was paid, and whether any payment was taken.
    void setOpenAmount(double open, bool paymentTaken)
    {
        m_open = open;
        m_paymentTaken = paymentTaken;
    }

    // The money state as a step found it, put back when the step is
    // rolled back.
    struct Money
    {
        double open = 0, paid = 0;
        bool paymentTaken = false;
    };
    Money money() const { return {m_open, m_paidTotal, m_paymentTaken}; }
    void putBack(const Money &m)
    {
        m_open = m.open;
        m_paidTotal = m.paid;
        m_paymentTaken = m.paymentTaken;
    }

    bool is(SaleKind kind) const { return m_kinds[int(kind)]; }
    void setKind(SaleKind kind, bool on) { m_kinds[int(kind)] = on; }
    // What is due and paid at 0, no kind set and no receipt rows, as at the
    // till's start (the global state's reset runs it too); shows nothing.
    void resetTotals();
    // The amount to pay as "###0.00".
    void showAmount(double amount);
    // A payment taken off what is due (a tender, an account): the due from
    // then on is cash-rounded; it is shown.
    void takePayment(double amount);
    // A payment received that adds to what is due (an advance, an invoice).
    void receivePayment(double amount);

    // The currency the amount to pay is shown in: 0 kroner, 1 euro, 2
    // dollars. Selecting one shows it (the screen converts the amount at
    // once); the one the operator picked on the screen is handed back with
    // currencyChosen, held without showing it again.
    int currency() const { return m_currency; }
    void selectCurrency(int index);
    void currencyChosen(int index) { m_currency = index; }

    // The receipt's rows, first to last, as the screen shows them.
    const std::vector<ReceiptRow> &receiptRows() const { return m_rows; }
    int receiptRowCount() const { return int(m_rows.size()); }
    void addReceiptRow(const ReceiptRow &row);
    // Drops the rows after the first `count` (a step rolled back); fewer
    // rows stay as they are.
    void cutReceipt(int count);
    // The receipt scrolled, as little as it takes, to show `row` whole
    // wherever the screen shows the receipt.
    void showReceiptRow(int row);
    // Empties the receipt and lays it out again.
    void clearReceipt();
    // Empties the receipt as a new sale does, its layout kept.
    void emptyReceipt();

    // The entry line: focus to the product field (after the commit of the
    // sale's write that runs, afterSaleCommit), emptied, or a product number
    // entered and looked up as typed.
    void focusEntry();
    void lineReset();
    void enterProductNumber(const QString &productNo);

private:
    SaleScreen &screen() const;

    SaleScreen *m_screen = nullptr;
    std::array<QString, saleFieldCount> m_fields = emptySale();
    double m_open = 0; // the lines and money received, less what is paid, unrounded
    double m_paidTotal = 0;
    bool m_paymentTaken = false;
    std::array<bool, 3> m_kinds{};
    std::vector<ReceiptRow> m_rows;
    int m_currency = 0;

    static std::array<QString, saleFieldCount> emptySale();
};

// The one open sale of the till.
SaleModel &openSale();

} // namespace br
