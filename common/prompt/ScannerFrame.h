#pragma once

#include <QString>

namespace br {

// The frame the shop's scanner is set to send around each code, before its
// Enter: a Code 39 scan's asterisks unless the settings name another. The
// keyboard tells a scanner's code from a person's typing by it; the till
// sets it once from its settings.
struct ScannerFrame
{
    QString prefix = QStringLiteral("*");
    QString suffix = QStringLiteral("*");
};

ScannerFrame &scannerFrame();

} // namespace br
