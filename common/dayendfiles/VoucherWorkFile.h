#pragma once

#include <QByteArray>
#include <QString>

namespace br {

// The start and the end of the till's voucher batch file, as bytes that the
// day-end run writes into its voucher work file (DayEndWorkFile), which it
// delivers at commit.

// Opening step: the start of the work file for VoucherFileName (the
// overwrite question, under the program's name, unless `Overwrite` is "1")
// followed by the opening lines of the firm frame for the company number
// VismaFirmNo. Failures: FileError (startVoucherWorkFile).
QByteArray OpenVoucherWorkFile(const QString &VoucherFileName, const QString &Overwrite,
                               const QString &VismaFirmNo);

// Closing step before delivery: the closing lines of the firm frame.
void CloseVoucherWorkFile(QByteArray &voucherWorkFile, const QString &VismaFirmNo);

} // namespace br
