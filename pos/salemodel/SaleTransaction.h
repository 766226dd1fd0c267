#pragma once

#include "salemodel/SaleModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace br {

// What the sale screen shows of the open sale: the grid's rows, the line
// counter, the totals, the kind of sale, the receipt number and the amount
// field. Taken before a step shows or stores anything, and put back when
// what the step stored is rolled back (the Options row read again with it,
// so that the receipt counter the step moved stands as it was).
struct ShownSale
{
    int gridRows = 0;
    qint32 currentLineNo = 0;
    double saleTotal = 0, vatTotal = 0;
    SaleModel::Money money;
    bool isCreditSale = false, isQuote = false, isLoan = false, isGoodsReceived = false, isRoomCharge = false;
    bool saleClosed = false;
    qint32 currentRoomNumber = 0;
    QString salesID;
    QString totalAmount;

    static ShownSale now();
    void putBack() const;
};

// Runs `writes`, what one step of the sale stores (a tender's row, the close
// of the sale it pays), as one transaction: the money taken and the closed
// sale stand together or not at all. What must wait for the commit (the pole
// display, the receipt, the next sale) is queued with afterSaleCommit and
// runs once the commit stands, in order.
//
// A database failure (a busy database the operator gave up on included)
// rolls everything back, drops the queued work, puts the screen back as
// `before` showed it, tells the operator `failure` with the error's number
// and text, and gives false. Any other failure is rolled back the same way
// and thrown on. No question may be asked inside `writes`.
//
// Called while another such step runs, it is a part of that one: its
// failure is the outer step's.
bool storeSaleStep(const std::function<void()> &writes, const ShownSale &before, const QString &failure);

// Runs `writes`, lines of the open sale, as one transaction (a savepoint
// inside an open one), a step for afterSaleCommit: what it queues runs after
// its commit, or after the commit of the step it is a part of. A failure
// drops the queued work and is thrown on; nothing else is put back.
void storeSaleWrites(const std::function<void()> &writes);

// Whether a step of the sale is running.
bool saleStepOpen();

// Runs `work` after the running step's commit; at once when none is running.
void afterSaleCommit(std::function<void()> work);

} // namespace br
