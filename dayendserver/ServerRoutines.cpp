#include "dayendserver/ServerRoutines.h"

#include "dayendserver/ServerState.h"
#include "prompt/OperatorPrompt.h"

namespace br {

namespace {

// Stands for a road this build does not have: the operator is told and the
// data set stays listed.
void roadMissing(const QString &system)
{
    prompt().messageBox(QStringLiteral("Overføring til %1 finnes ikke i denne versjonen av programmet. Datasettet "
                                       "er ikke overført.")
                            .arg(system),
                        MsgButtons::OK, MsgIcon::Exclamation, server().AppTitle);
}

} // namespace

void bindServerRoutines()
{
    routines::DayEndSAP.bind([](const QString &) { roadMissing(QStringLiteral("SAP Business One")); });
    routines::DayEndVisma.bind([](const QString &) { roadMissing(QStringLiteral("Visma Business")); });
}

} // namespace br
