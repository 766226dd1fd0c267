#pragma once

#include <QString>

namespace br {

class FlexGrid;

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

// The window that shows the open sale and observes it: the main window. It
// runs a field's own change handling when the model writes the field, as
// typing does, and takes part in the sale through the entry line's own
// routines (emptying the line, looking a product number up).
class SaleScreen
{
public:
    virtual ~SaleScreen() = default;
    virtual QString text(SaleField field) const = 0;
    virtual void setText(SaleField field, const QString &text) = 0;
    // 0 kroner, 1 euro, 2 dollars.
    virtual int currency() const = 0;
    virtual void selectCurrency(int index) = 0;
    // The receipt's rows, one grid row per shown line.
    virtual FlexGrid &receipt() = 0;
    // Lays the empty receipt out again.
    virtual void setUpReceipt() = 0;
    virtual void focusEntry() = 0;
    virtual void lineReset() = 0;
    virtual void enterProductNumber(const QString &productNo) = 0;
};

// The open sale as the tenders, the documents, the receipt and the sale's
// own routines see and change it: what the screen shows of it and what is
// paid. The totals and the kind of sale stay in the global state, where the
// day's code reads them; every change of what is shown goes through here to
// the screen that observes the sale. Nothing here knows the main window.
class SaleModel
{
public:
    // The screen that shows the sale from now on (the main window attaches
    // itself); nullptr detaches. Without one, showing anything is a logic error.
    void attach(SaleScreen *screen) { m_screen = screen; }

    QString text(SaleField field) const;
    // Runs the field's change handling at once, before the writer's next step.
    void setText(SaleField field, const QString &text);

    QString salesID() const { return text(SaleField::SalesID); }
    QString customerNo() const { return text(SaleField::CustomerNo); }
    QString customerName() const { return text(SaleField::CustomerName); }
    QString operatorName() const { return text(SaleField::OperatorName); }

    // The amount to pay as "###0.00".
    void showAmount(double amount);
    // A payment taken off what is due (a tender, an account): the due is
    // rounded first, then shown.
    void takePayment(double amount);
    // A payment received that adds to what is due (an advance, an invoice).
    void receivePayment(double amount);

    int currency() const;
    void selectCurrency(int index);

    FlexGrid &receipt();
    // Empties the receipt and lays it out again.
    void clearReceipt();

    // The entry line: focus to the product field, emptied, or a product
    // number entered and looked up as typed.
    void focusEntry();
    void lineReset();
    void enterProductNumber(const QString &productNo);

private:
    SaleScreen &screen() const;

    SaleScreen *m_screen = nullptr;
};

// The one open sale of the till.
SaleModel &openSale();

} // namespace br
