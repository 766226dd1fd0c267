#pragma once

#include <QByteArray>
#include <QString>

namespace br {

// The till's voucher work file. The day-end writes it in memory and delivers
// it with deliverWorkFile (AccountingWorkFile.h) before the run commits.

// Opening step: the start of the work file for VoucherFileName (the
// overwrite question, under the program's name, unless `Overwrite` is "1")
// followed by the opening lines of the firm frame for the company number
// VismaFirmNo. Failures: FileError (startVoucherWorkFile).
QByteArray OpenVoucherWorkFile(const QString &VoucherFileName, const QString &Overwrite,
                               const QString &VismaFirmNo);

// Closing step before delivery: the closing lines of the firm frame.
void CloseVoucherWorkFile(QByteArray &voucherWorkFile, const QString &VismaFirmNo);

} // namespace br
