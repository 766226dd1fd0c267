/*
 * Runs the writes of a sale as database transactions and holds back work that must wait for the
 * commit. Both storing functions share openSteps and queued: the outermost call raises the step,
 * commits and then runs the queue, while a call made inside it only joins as a nested transaction.
 * ShownSale carries the state that storeSaleStep restores on failure.
 */
#include "salemodel/SaleTransaction.h"

#include "core/GlobalState.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/SaleModel.h"

namespace br {

namespace {

// Holds 0 or 1, since a nested call returns before the increment.
int openSteps = 0;
std::vector<std::function<void()>> queued;

} // namespace

ShownSale ShownSale::now()
{
    const GlobalState &g = gs();
    SaleModel &sale = openSale();
    ShownSale s;
    s.gridRows = sale.receiptRowCount();
    s.currentLineNo = g.CurrentLineNo;
    s.money = openSale().money();
    s.saleTotal = g.SaleTotal;
    s.vatTotal = g.VatTotal;
    s.isCreditSale = g.IsCreditSale;
    s.isQuote = openSale().is(SaleKind::Quote);
    s.isLoan = openSale().is(SaleKind::Loan);
    s.isGoodsReceived = openSale().is(SaleKind::GoodsReceived);
    s.isRoomCharge = g.IsRoomCharge;
    s.saleClosed = g.SaleClosed;
    s.currentRoomNumber = g.CurrentRoomNumber;
    s.salesID = sale.salesID();
    s.totalAmount = sale.text(SaleField::TotalAmount);
    return s;
}

void ShownSale::putBack() const
{
    GlobalState &g = gs();
    SaleModel &sale = openSale();
    sale.cutReceipt(gridRows);
    g.CurrentLineNo = currentLineNo;
    openSale().putBack(money);
    g.SaleTotal = saleTotal;
    g.VatTotal = vatTotal;
    g.IsCreditSale = isCreditSale;
    openSale().setKind(SaleKind::Quote, isQuote);
    openSale().setKind(SaleKind::Loan, isLoan);
    openSale().setKind(SaleKind::GoodsReceived, isGoodsReceived);
    g.IsRoomCharge = isRoomCharge;
    g.SaleClosed = saleClosed;
    g.CurrentRoomNumber = currentRoomNumber;
    // The texts come after the figures because the screen runs the fields' handling at once.
    sale.setText(SaleField::SalesID, salesID);
    sale.setText(SaleField::TotalAmount, totalAmount);
    // The Options row is read again: a receipt number that the rolled-back
    // step handed out is free again, and the next sale takes it.
    if (g.rsOptions)
        g.rsOptions->Requery();
}

bool storeSaleStep(const std::function<void()> &writes, const ShownSale &before, const QString &failure)
{
    Database &db = *gs().db;
    if (openSteps > 0) {
        // A part of the running step: a savepoint, whose failure is the step's.
        inTransaction(db, writes);
        return true;
    }

    // The depth found here bounds the rollback: entered at 1 and failing at 3, the step rolls back
    // twice and leaves the caller's own level standing. When BeginTrans itself fails there is
    // nothing to undo.
    const int level = db.transactionLevel();
    const auto rollBack = [&] {
        while (db.transactionLevel() > level)
            db.Rollback();
        // The step is ended before putBack, whose screen handling could otherwise queue work into
        // a step that is gone.
        queued.clear();
        openSteps = 0;
        before.putBack();
    };
    try {
        db.BeginTrans();
        ++openSteps;
        writes();
        db.CommitTrans();
        --openSteps;
    } catch (const DbError &e) {
        // Rolled back before the message, so this step's transaction is not open while the
        // operator reads it.
        rollBack();
        msgBox(failure + QStringLiteral("\nFeil nr. %1: %2").arg(e.number()).arg(e.description()), MsgIcon::Critical,
               gs().AppTitle);
        return false;
    } catch (...) {
        rollBack();
        throw;
    }
    // The work is taken first: it may start the next step of the sale.
    std::vector<std::function<void()>> work;
    work.swap(queued);
    // This runs outside the try: the commit stands, so a failure here goes to the caller and
    // undoes nothing.
    for (const auto &w : work)
        w();
    return true;
}

void storeSaleWrites(const std::function<void()> &writes)
{
    Database &db = *gs().db;
    if (openSteps > 0) {
        inTransaction(db, writes);
        return;
    }
    // Raised before the transaction opens, so that work queued by the writes waits for the commit.
    ++openSteps;
    try {
        inTransaction(db, writes);
    } catch (...) {
        openSteps = 0;
        queued.clear();
        throw;
    }
    --openSteps;
    std::vector<std::function<void()>> work;
    work.swap(queued);
    for (const auto &w : work)
        w();
}

bool saleStepOpen()
{
    return openSteps > 0;
}

void afterSaleCommit(std::function<void()> work)
{
    if (openSteps > 0)
        queued.push_back(std::move(work));
    else
        work();
}

} // namespace br
