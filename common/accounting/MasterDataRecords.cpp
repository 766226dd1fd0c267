/*
 * Holds the column lines and field lists of the master-data blocks, and writes the lines that open
 * a block. The column line names the accounting system's columns and masterDataFields names the
 * table's own, and the two are matched by position alone. A change to one list therefore needs the
 * same change at the same place in the other.
 */
#include "accounting/MasterDataRecords.h"

#include "base/Helpers.h"

namespace br {

namespace {

// The accounting system's column names of each record, in order.
QStringList actorColumns(MasterDataLayout layout)
{
    QStringList c = {"CustNo", "Nm", "Ad1", "Ad2", "Ad3", "Ad4", "PNo", "PArea", "BSNo",
                     "Phone", "Fax", "CustPrGr", "CustPrG2", "MailAd", "CustTotD"};
    // masterDataFields drops the same column for this layout. If only one of them did, each value
    // from Phone on would land one column off.
    if (layout == MasterDataLayout::Server)
        c.removeOne(QStringLiteral("BSNo"));
    return c;
}

QString columnLine(MasterDataKind kind, MasterDataLayout layout)
{
    switch (kind) {
    case MasterDataKind::Customers:
        return QStringLiteral("@Actor (=") + actorColumns(layout).join(QStringLiteral(", ")) + u')';
    case MasterDataKind::Products:
        return QStringLiteral("@Prod (=ProdNo, EANItmNo, Descr, ProdPrGr, ProdPrG2)");
    case MasterDataKind::Prices:
        // Four columns against the three that masterDataFields gives: Gross is filled by
        // grossPricesFlag, which the caller must add last.
        return QStringLiteral("@PrDcMat (=ProdNo, SalePr, CstPr, Gross)");
    }
    return QString();
}

} // namespace

QString masterDataTable(MasterDataKind kind)
{
    switch (kind) {
    case MasterDataKind::Customers: return QStringLiteral("Customers");
    case MasterDataKind::Products: return QStringLiteral("Products");
    case MasterDataKind::Prices: return QStringLiteral("PriceMatrix");
    }
    return QString();
}

QStringList masterDataFields(MasterDataKind kind, MasterDataLayout layout)
{
    switch (kind) {
    case MasterDataKind::Customers: {
        QStringList f = {"ID", "Name", "Address1", "Address2", "Address3", "Address4", "PostalCode",
                         "PostalAddress", "BSNo", "Phone", "Fax", "CustPrGr", "CustPrG2", "EMail", "Discount"};
        if (layout == MasterDataLayout::Server)
            f.removeOne(QStringLiteral("BSNo"));
        return f;
    }
    case MasterDataKind::Products:
        return {"ID", "BarCode", "Description", "ProdPrGr", "ProdPrG2"};
    case MasterDataKind::Prices:
        return {"ProdNo", "SalePr", "CstPr"};
    }
    return {};
}

void writeMasterDataBlockHead(VoucherFileWriter &file, MasterDataKind kind, MasterDataLayout layout)
{
    // The empty line parts this block from what stands before it; a customer block starts directly
    // with its column line.
    if (kind != MasterDataKind::Customers)
        file.writeLine();
    file.writeLine(columnLine(kind, layout));
    file.writeLine();
}

QString grossPricesFlag(const Value &GrossPrices)
{
    // Only a value that is a number and equals zero means net prices: 0 gives "0", while 1, Null
    // and text that is no number give "1". Empty is ruled out by a test of its own.
    const bool net = !GrossPrices.isEmpty() && IsNumber(GrossPrices) && GrossPrices.toDouble() == 0.0;
    return net ? QStringLiteral("0") : QStringLiteral("1");
}

} // namespace br
