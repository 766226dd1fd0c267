#pragma once

#include "base/NumberedError.h"

namespace br {

// A failure of the day-end's own: a work file that cannot be made, written
// or delivered, a run left in a state it cannot commit, rows changed under
// it, or a run the operator stopped at a question (which the run ends
// without a message).
class DayEndError : public NumberedError
{
public:
    enum Number {
        StoppedByOperator = 18, // the operator answered No where the run asked whether to go on
        FileAccess = 75, // a work file or its target could not be made, read or written
        RunState = 3034, // a step left a transaction other than it found it
        Changed = 3197,  // another till or program changed what the run read before its commit
    };
    using NumberedError::NumberedError;
};

} // namespace br
