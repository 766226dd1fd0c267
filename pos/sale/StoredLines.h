#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace br {

// The stored product lines of a sale, as the routines that copy them back
// into the entry line (crediting, recalculation, total discounts) read them.
struct StoredLine
{
    qint64 id = 0; // the row's own number (SalesLines.ID)
    qint64 lineNo = 0;
    QString productID;
    QString description;
    double factor = 0;
    double qty = 0;
    double discount = 0;
    double price = 0;
    double amount = 0;
    double vatAmount = 0;
    QString serialNumber;
    bool subProduct = false; // added as part of a product structure (Long4 2)

    // The line kind AddSalesLine takes to add the line again as what it was.
    int lineKind() const { return subProduct ? 2 : 0; }
};

// The product and returned-product lines of the sale, in LineNo order.
std::vector<StoredLine> storedProductLines(double saleNo);

// While one lives for a sub-product line, the line is looked up and added as
// a sub-product: priced 0 and without the quantity and price dialogs.
class SubProductLine
{
public:
    explicit SubProductLine(bool subProduct);
    ~SubProductLine();
    SubProductLine(const SubProductLine &) = delete;
    SubProductLine &operator=(const SubProductLine &) = delete;

private:
    bool m_was;
};

// The customer stored on the sale's Sales row, when the register has it,
// into tbCustNo, tbCustNm and tbTotDcP; otherwise the fields stay.
void showCustomerOfSale(double saleNo);

} // namespace br
