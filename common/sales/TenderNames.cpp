/*
 * Finds the name in three steps: fixed names and the IOU by the switch, then the numbered payment
 * keys, then a text with the bare type number. Options are read only for the IOU and the numbered
 * keys.
 */
#include "sales/TenderNames.h"

#include "sales/Codes.h"

namespace br {

QString tenderName(qint64 transType, const std::function<Value(const QString &column)> &option)
{
    const auto setting = [&option](const QString &column) {
        const Value v = option(column);
        // Null and blank both come back empty, so either leads to the fallback name.
        return v.isNull() ? QString() : v.toText().trimmed();
    };
    switch (TransTypeCode(transType)) {
    case TransTypeCode::Cash:
        return QStringLiteral("Kontanter");
    case TransTypeCode::Change:
        return QStringLiteral("Tilbake");
    case TransTypeCode::BankCard:
        return QStringLiteral("Bank");
    case TransTypeCode::Credit:
        return QStringLiteral("Kreditt");
    case TransTypeCode::RoomCharge:
        return QStringLiteral("Rom");
    case TransTypeCode::IOU: {
        const QString name = setting(QStringLiteral("IOUName"));
        return name.isEmpty() ? QStringLiteral("tilgodelapp") : name;
    }
    default:
        break;
    }
    // Type 23 is key 3 and reads Card3Name; 20, 28 and 29 have no such column and become
    // "betalingstype 28" and so on.
    if (transType >= code(TransTypeCode::Card1) && transType <= code(TransTypeCode::Card7)) {
        const qint64 key = transType - code(TransTypeCode::Card1) + 1;
        const QString name = setting(QStringLiteral("Card%1Name").arg(key));
        return name.isEmpty() ? QStringLiteral("betalingsmiddel %1").arg(key) : name;
    }
    return QStringLiteral("betalingstype %1").arg(transType);
}

} // namespace br
