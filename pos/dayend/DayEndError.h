#pragma once

#include "NumberedError.h"

namespace br {

// A failure of the day-end's own: a work file that cannot be made, written
// or delivered, a run left in a state it cannot commit, or rows changed
// under it.
class DayEndError : public NumberedError
{
public:
    enum Number {
        FileAccess = 75, // a work file or its target could not be made, read or written
        RunState = 3034, // a step left a transaction other than it found it
        Changed = 3197,  // another till or program changed what the run read before its commit
    };
    using NumberedError::NumberedError;
};

} // namespace br
