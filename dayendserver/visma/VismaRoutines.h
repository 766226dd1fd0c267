#pragma once

namespace br {

// Binds the server's Visma road (routines::DayEndVisma) to DayEndVisma.
void bindVismaRoutines();

} // namespace br
