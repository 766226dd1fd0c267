#include "backoffice/OptionsCounters.h"

#include "base/Helpers.h"
#include "base/NumberText.h"

#include <QRegularExpression>

namespace br {

const OptionsCounter (&optionsCounters())[4]
{
    static const OptionsCounter counters[4] = {
        {"NextReceiptNo", "tbNextReceiptNo", "Neste bongnr."},
        {"NextVoucherNo", "tbNextVoucherNo", "Neste bilagsnr."},
        {"NextDayEndNo", "tbNextDayEndNo", "Neste dagsrapport"},
        {"NextCustomerNo", "tbNextCustomerNo", "Neste kundenr."},
    };
    return counters;
}

QString counterRefusal(const OptionsCounter &counter, const QString &typed)
{
    const QString name = QStringLiteral("'%1'").arg(QString::fromUtf8(counter.label));
    const QString advice = QStringLiteral("Skriv et helt tall fra 0 til %1.").arg(HighestCounter);
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return QStringLiteral("%1 er tomt. %2").arg(name, advice);

    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?$"));
    if (wholeNumber.match(text).hasMatch()) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok && n <= HighestCounter)
            return QString();
    }
    // A number is named as the till writes numbers, anything else as typed.
    const QString shown = number.match(text).hasMatch()
                              ? numberToNorwegianText(QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble())
                              : QStringLiteral("\"%1\"").arg(text);
    return QStringLiteral("%1 kan ikke være %2. %3").arg(name, shown, advice);
}

} // namespace br
