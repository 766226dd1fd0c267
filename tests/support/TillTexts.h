#pragma once

#include <QString>

// The till's and the servers' questions that many tests answer, as the
// operator reads them.
namespace br::test {

// The day-ends' first and last questions, and the one about an earlier
// voucher file.
inline const QString FirstQuestion = QString::fromUtf8("Skal det skrives et dagsoppgjør?");
inline const QString FinalQuestion = QString::fromUtf8("Skal transaksjonene merkes som overført?");
inline const QString OverwriteQuestion =
    QString::fromUtf8("Filen med bunter og bilag finnes fra før. Skal den overskrives?");

// The day-end server's last question on its Visma and SAP roads.
inline const QString TransferQuestion = QString::fromUtf8("Skal transaksjonsfilene renames og merkes som overført?");

// F4 on an open sale.
inline const QString CancelSaleQuestion = QString::fromUtf8("Skal salget avbrytes?");

// Escape in an import's question.
inline const QString EndImportQuestion = QString::fromUtf8("Skal programmet avslutte (data blir ikke lagret)?");

} // namespace br::test
