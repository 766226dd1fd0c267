/*
 * Counts the living guards, so copying stays active until the last of nested ones ends.
 */
#include "salemodel/CopyingStoredLines.h"

namespace br {

namespace {

int copyingDepth = 0;

} // namespace

CopyingStoredLines::CopyingStoredLines()
{
    ++copyingDepth;
}

CopyingStoredLines::~CopyingStoredLines()
{
    --copyingDepth;
}

bool CopyingStoredLines::active()
{
    return copyingDepth > 0;
}

} // namespace br
