#pragma once

namespace br {

// While one lives, AddSalesLine adds no linked product and no sub-product
// for the lines it is given: they come from a stored sale that holds those
// lines already.
class CopyingStoredLines
{
public:
    CopyingStoredLines();
    ~CopyingStoredLines();
    CopyingStoredLines(const CopyingStoredLines &) = delete;
    CopyingStoredLines &operator=(const CopyingStoredLines &) = delete;

    // Whether one lives.
    static bool active();
};

} // namespace br
