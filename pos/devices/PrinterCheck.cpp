#include "devices/PrinterCheck.h"

#include "core/GlobalState.h"
#include "prompt/OperatorPrompt.h"
#include "devices/Printer.h"

namespace br {

namespace {

// Makes the printer named in the Options column current, or tells the
// operator it is missing. A name of fewer than two characters is no setting.
void checkPrinter(const QString &column, const QString &missing)
{
    const QString name = gs().rsOptions->value(column).toText();
    if (name.size() < 2)
        return;
    for (const QString &printer : Printers()) {
        if (printer == name) {
            Printer().setCurrent(printer);
            return;
        }
    }
    msgBox(missing, MsgIcon::Information, gs().AppTitle);
}

} // namespace

void CheckDefaultPrinter()
{
    checkPrinter(QStringLiteral("DefaultPrinterName"), QStringLiteral("Fant ikke standardskriveren. Sjekk Instillinger."));
}

void CheckReceiptPrinter()
{
    checkPrinter(QStringLiteral("ReceiptPrinterName"),
                 QStringLiteral("Fant ikke kvitteringsskriveren. Sjekk Innstillinger."));
}

} // namespace br
