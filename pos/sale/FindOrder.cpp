#include "sale/FindOrder.h"

#include "sales/Codes.h"
#include "sale/FindDialog.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"

#include <cmath>
#include <memory>

namespace br {

namespace {

// The quotes are few among a year's sales: the sales are read once and the
// quotes sorted, rather than every sale looked up along the number's index
// to spare that sort (the `+` keeps the planner off that index).
const QString AllQuotes = QStringLiteral(
    "SELECT Sales.ID as Bong, CustomerName as Kundenavn FROM Sales WHERE Sales.SalesType = ? ORDER BY +Sales.ID DESC");
const QString QuotesOfCustomer =
    QStringLiteral("SELECT Sales.ID as Bong, CustomerName as Kundenavn FROM Sales WHERE Sales.SalesType = ? AND "
                   "CustomerName LIKE ? ESCAPE '\\' ORDER BY +Sales.ID DESC");

int twipsOfMillimetres(double millimetres)
{
    return int(std::lround(millimetres * 1440.0 / 25.4));
}

// The till keeps its own orders unless they come from the accounting system.
bool ownOrderSource()
{
    const GlobalState &g = gs();
    return NullToZero(Value(g.OrdersFromVisma)).toDouble() == 0 && !g.UseSAP;
}

std::unique_ptr<FrmFindOrder> &theWindow()
{
    static std::unique_ptr<FrmFindOrder> window;
    return window;
}

} // namespace

FrmFindOrder::FrmFindOrder() : Form(QStringLiteral("frmFindOrder"), QStringLiteral("Søk etter ufakturerte ordre"))
{
    tbSearchText.setTabIndex(0);
    SSDBGrid.setTabIndex(1);
    cmdCancel.setTabIndex(2);
    cmdOK.setTabIndex(3);
    tbSearchText.setFontName(QStringLiteral("MS Sans Serif"));
    tbSearchText.setFontSize(13.5);
    SSDBGrid.setCols(2);
    SSDBGrid.setColWidth(0, twipsOfMillimetres(21.4));
    SSDBGrid.setColWidth(1, twipsOfMillimetres(128.9));
    SSDBGrid.setColCaption(0, QStringLiteral("Bong"));
    SSDBGrid.setColCaption(1, QStringLiteral("Kundenavn"));
    SSDBGrid.setRows(0);
    connectHandlers();
}

void FrmFindOrder::Form_Load()
{
    setKeyPreview(true);
    m_search.clear();
    runQuery();
    m_listJustRead = true;
}

// The list is read again each time the window comes back, but not as it
// opens: the load read it a moment before.
void FrmFindOrder::Form_Activate()
{
    if (!m_listJustRead)
        runQuery();
    m_listJustRead = false;
    focusSearchBox();
}

void FrmFindOrder::Form_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    if (KeyCode == vbKeyEscape) {
        KeyCode = 0;
        unload();
        return;
    }
    const bool inList = activeControl() == &SSDBGrid;
    if (KeyCode == vbKeyReturn && Shift == 0 && !inList) {
        SearchOrders();
        return;
    }
    if (KeyCode == vbKeyReturn && Shift == vbCtrlMask) {
        KeyCode = 0;
        pick();
    }
}

void FrmFindOrder::Form_KeyPress(qint16 &KeyAscii)
{
    passToSearchBox(SSDBGrid, tbSearchText, KeyAscii);
}

bool FrmFindOrder::hasKeyRule(int keyCode, int shift) const
{
    return keyCode == vbKeyEscape || (keyCode == vbKeyReturn && (shift == 0 || shift == vbCtrlMask));
}

void FrmFindOrder::SSDBGrid_DblClick()
{
    pick();
}

void FrmFindOrder::cmdOK_Click()
{
    pick();
}

void FrmFindOrder::cmdCancel_Click()
{
    unload();
}

void FrmFindOrder::SearchOrders()
{
    m_search = tbSearchText.text().trimmed().toUpper();
    runQuery();
}

qint32 FrmFindOrder::currentBong() const
{
    if (SSDBGrid.rows() == 0 || SSDBGrid.row() < 0 || SSDBGrid.row() >= SSDBGrid.rows())
        return 0;
    return qint32(NullToZero(Value(SSDBGrid.textMatrix(SSDBGrid.row(), 0))).toInteger());
}

// The quote is not changed here; a pick on an empty list only closes.
void FrmFindOrder::pick()
{
    if (const qint32 bong = currentBong(); bong > 0)
        routines::SaleInsert(bong);
    unload();
}

// The current row stays on its quote when the quote is still listed.
void FrmFindOrder::runQuery()
{
    const qint32 current = currentBong();
    SSDBGrid.setRows(0);
    if (!ownOrderSource())
        return;
    const Value quote(code(SalesTypeCode::Quote));
    auto rs = m_search.isEmpty()
                  ? gs().db->OpenRecordset(AllQuotes, {quote}, dbOpenSnapshot)
                  : gs().db->OpenRecordset(QuotesOfCustomer, {quote, Value(containsPattern(m_search))}, dbOpenSnapshot);
    int currentRow = 0;
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString bong = rs->value(0).toText();
        if (current > 0 && bong == QString::number(current))
            currentRow = SSDBGrid.rows();
        SSDBGrid.addItem(bong + QLatin1Char('\t') + rs->value(1).toText());
    }
    rs->Close();
    SSDBGrid.setRow(currentRow);
}

// Typing then replaces the last search.
void FrmFindOrder::focusSearchBox()
{
    tbSearchText.SetFocus();
    tbSearchText.setSelection(0, int(tbSearchText.text().trimmed().size()));
}

void FindOrderForm()
{
    std::unique_ptr<FrmFindOrder> &window = theWindow();
    if (!window || window->isUnloaded())
        window = std::make_unique<FrmFindOrder>();
    window->Show(false);
}

} // namespace br
