#include "import/Import.h"

#include "core/GlobalState.h"
#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

// The master-data import is not part of this build yet: say so rather than
// end as if something had been fetched.
bool notBuilt(const QString &what)
{
    const QString text = what + QString::fromUtf8(" fra regnskapssystemet er ikke med i denne versjonen av kassen. "
                                                  "Ingenting er hentet.");
    prompt().messageBox(text, MsgButtons::OK, MsgIcon::Exclamation, gs().AppTitle);
    return false;
}

} // namespace

bool ImportProductsVBus(bool Silent)
{
    (void)Silent;
    return notBuilt(QStringLiteral("Import av produkter og priser"));
}

bool ImportCustomersVBus(bool Silent)
{
    (void)Silent;
    return notBuilt(QStringLiteral("Import av kunder og selgere"));
}

} // namespace br
