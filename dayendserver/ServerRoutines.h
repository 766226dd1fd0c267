#pragma once

#include "form/Routine.h"

#include <QString>

namespace br {

// What the server's window calls by name: the two roads of a data set, each
// given the data set's prefix ("" for the unnamed one). A road leaves
// server().DayEndFailed true when the accounting system refused part of the
// data set. bindServerRoutines binds them; tests bind them to recorders.
namespace routines {

inline Routine<void(const QString &Prefix)> DayEndSAP{"DayEndSAP"};
inline Routine<void(const QString &Prefix)> DayEndVisma{"DayEndVisma"};

} // namespace routines

// The program's one binding of its routines, made once at start.
void bindServerRoutines();

} // namespace br
