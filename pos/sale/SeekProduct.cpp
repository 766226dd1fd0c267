/*
 * Finds the product row for a number and leaves the answer in gs().ProductFound, with the cursor
 * of the shared rsProducts on the row when there is one. A number unknown to Products is looked up
 * as a scan code, provided the option ScanCodeImportQuery is not blank; the number that row names
 * goes into the entry line and through SeekProduct again. The nested call sets the same flag, so
 * its result stands for the outer one.
 */
#include "sale/SeekProduct.h"
#include "salemodel/SaleModel.h"

#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"

#include <algorithm>
#include <vector>

namespace br {

namespace {

// The scan codes whose rows are being followed, outermost first. Kept across
// the nested look-ups, also those that the product field's change handling
// starts, so that a cycle of scan codes ends.
std::vector<QString> &codesBeingFollowed()
{
    static std::vector<QString> codes;
    return codes;
}

bool isBeingFollowed(const QString &code)
{
    const auto &codes = codesBeingFollowed();
    return std::any_of(codes.begin(), codes.end(),
                       [&](const QString &c) { return c.compare(code, Qt::CaseInsensitive) == 0; });
}

// Holds a code on the chain for one scope and takes it off on every way out; a copy would pop
// twice.
class Following
{
public:
    explicit Following(const QString &code) { codesBeingFollowed().push_back(code); }
    ~Following() { codesBeingFollowed().pop_back(); }
    Following(const Following &) = delete;
    Following &operator=(const Following &) = delete;
};

// On a match the cursor stays on the row, so the caller can read its fields from rs.
bool seekOn(Recordset &rs, const QString &index, const QString &key)
{
    if (rs.Index().compare(index, Qt::CaseInsensitive) != 0)
        rs.setIndex(index);
    rs.Seek(QStringLiteral("="), {Value(key)});
    return !rs.NoMatch();
}

// A null or non-numeric option matches no value, not even 0.
bool optionIs(const char *column, qint64 value)
{
    const Value v = gs().rsOptions->value(QString::fromLatin1(column));
    return !v.isNull() && IsNumber(v) && v.toInteger() == value;
}

// Follows the scan code's row when it names another number.
void followScanCode(const QString &productNo)
{
    GlobalState &g = gs();
    auto scanCodes = g.db->OpenRecordset(QStringLiteral("ScanCode"), dbOpenTable);
    if (!seekOn(*scanCodes, QStringLiteral("PrimaryKey"), productNo))
        return;
    const QString target = scanCodes->value(QStringLiteral("ProductID")).toText();
    scanCodes->Close();

    if (target == productNo) {
        msgBox(QStringLiteral("Det finnes en rad i Strekkoder der Produktnummer og Strekkode er den samme men "
                              "produknummeret finnes ikke.\n\nDet er ikke så greit..."),
               MsgIcon::Exclamation, g.AppTitle);
        return;
    }
    // With A naming B and B naming A, the second look-up of A stops here and ProductFound stays
    // false.
    if (isBeingFollowed(productNo))
        return; // back at a code of this chain: not found
    // Must come before setText, whose change handling may itself look up the target.
    Following following(productNo);
    openSale().setText(SaleField::ProductID, target);
    SeekProduct(NullToSpace(Value(openSale().text(SaleField::ProductID))));
}

} // namespace

void SeekProduct(const QString &productNo)
{
    GlobalState &g = gs();
    g.ProductFound = false;
    Recordset &products = *g.rsProducts;

    if (seekOn(products, QStringLiteral("PrimaryKey"), productNo)
        || seekOn(products, g.db->Index(QStringLiteral("Products"), 0).name, productNo)) {
        g.ProductFound = true;
    } else if (!g.rsOptions->value(QStringLiteral("ScanCodeImportQuery")).toText().trimmed().isEmpty()) {
        followScanCode(productNo);
    }

    if (optionIs("ProductNotFound", 1) && !g.ProductFound)
        msgBox(QStringLiteral("Finner ikke produktnummeret i Produktnummer eller Strekkode."), MsgIcon::Exclamation,
               g.AppTitle);
}

} // namespace br
