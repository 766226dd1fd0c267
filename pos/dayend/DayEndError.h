#pragma once

#include "NumberedError.h"

namespace br {

// A failure of the day-end's own: a work file that cannot be made, written
// or delivered, or a run left in a state it cannot commit.
class DayEndError : public NumberedError
{
public:
    enum Number {
        FileAccess = 75, // a work file or its target could not be made, read or written
        RunState = 3034, // a step left the run's transaction other than it found it
    };
    using NumberedError::NumberedError;
};

} // namespace br
