/*
 * Puts DayEndVisma behind its routine slot; bind before calling through it.
 */
#include "visma/VismaRoutines.h"

#include "dayendserver/ServerRoutines.h"
#include "visma/DayEndVisma.h"

namespace br {

void bindVismaRoutines()
{
    routines::DayEndVisma.bind(DayEndVisma);
}

} // namespace br
