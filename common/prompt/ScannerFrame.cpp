/*
 * Holds the one changeable frame, built with asterisks on first use.
 */
#include "prompt/ScannerFrame.h"

namespace br {

ScannerFrame &scannerFrame()
{
    static ScannerFrame frame;
    return frame;
}

} // namespace br
