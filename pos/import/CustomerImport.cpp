#include "import/Import.h"

#include "core/GlobalState.h"
#include "prompt/OperatorPrompt.h"

namespace br {

bool ImportCustomersVBus(bool Silent)
{
    (void)Silent;
    // The customer import is not part of this build yet: say so rather than
    // end as if something had been fetched.
    prompt().messageBox(QString::fromUtf8("Import av kunder og selgere fra regnskapssystemet er ikke med i denne "
                                          "versjonen av kassen. Ingenting er hentet."),
                        MsgButtons::OK, MsgIcon::Exclamation, gs().AppTitle);
    return false;
}

} // namespace br
