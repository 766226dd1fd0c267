#include "backoffice/OptionsCounters.h"

#include "base/Helpers.h"
#include "base/NumberText.h"

#include <cmath>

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
    const double number = Val(typed);
    if (number >= 0 && number <= double(HighestCounter) && std::floor(number) == number)
        return QString();
    return QStringLiteral("'%1' kan ikke være %2. Skriv et helt tall fra 0 til %3.")
        .arg(QString::fromUtf8(counter.label), numberToNorwegianText(number))
        .arg(HighestCounter);
}

} // namespace br
