#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace br {

// Prints the receipt or document of a stored sale from its Sales and
// SalesLines rows: on the serial receipt printer (then the drawer, the cut
// and the display), on the print system's receipt printer, and through the
// receipt report, as the Options row and the mode say (1 completed sale,
// 0 credit sale or reprint, 2 quote, 6 goods received). Leaves rsSales on
// the sale and the focus in the product field. Nothing fails to the caller:
// a failing step is skipped, and at the end one message names what did not
// print and why (a missing report file is told at once instead).
void PrintReceipt(qint32 salesID, qint32 copies, qint32 mode);

// One step of the receipt printing: a failure skips it and the printing goes
// on; a report file that cannot be found is told to the operator first, any
// other failure is kept for the message at the end of PrintReceipt.
void receiptStep(const std::function<void()> &work);

// Names what the receipt steps print while it lives ("Kassaskuffen"), for
// the message of what did not print; the name before it returns afterwards.
class ReceiptPart
{
public:
    explicit ReceiptPart(const QString &what);
    ~ReceiptPart();
    ReceiptPart(const ReceiptPart &) = delete;
    ReceiptPart &operator=(const ReceiptPart &) = delete;

private:
    QString m_before;
};

} // namespace br
