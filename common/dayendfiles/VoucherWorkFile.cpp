#include "dayendfiles/VoucherWorkFile.h"

#include "accounting/AccountingWorkFile.h"
#include "accounting/VoucherFile.h"

namespace br {

QByteArray OpenVoucherWorkFile(const QString &VoucherFileName, const QString &Overwrite, const QString &VismaFirmNo)
{
    // The question carries no title of its own: the program's name shows.
    QByteArray file = startVoucherWorkFile(VoucherFileName, Overwrite, QStringLiteral("BrastelPOS"));
    VoucherFileWriter(file).writeFirmBegin(VismaFirmNo);
    return file;
}

void CloseVoucherWorkFile(QByteArray &voucherWorkFile, const QString &VismaFirmNo)
{
    VoucherFileWriter(voucherWorkFile).writeFirmEnd(VismaFirmNo);
}

} // namespace br
