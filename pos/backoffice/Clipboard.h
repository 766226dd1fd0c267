#pragma once

#include <QString>

namespace br {

// The clipboard's text: the platform's clipboard in the programs, a plain
// text that tests set and read.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    // Empties the clipboard and puts the text on it.
    virtual void setText(const QString &text) = 0;
};

// The program's clipboard: the platform's (empty without a GUI application)
// unless a test has set another.
Clipboard &clipboard();
// nullptr returns to the platform's. Returns the clipboard set before.
Clipboard *setClipboard(Clipboard *clipboard);

} // namespace br
