#pragma once

#include "form/Form.h"

#include <QStringList>

namespace br::test {

// The text boxes of a window that look open to typing (shown, enabled, not
// locked) but that Tab never reaches: keys typed "into" one land in the
// control after it. Such a box must be locked, so that it looks it, or be a
// tab stop.
inline QStringList openBoxesTabPassesBy(const Form &form)
{
    QStringList names;
    for (const Control *c : form.controls()) {
        const auto *box = dynamic_cast<const TextBox *>(c);
        if (box && box->visible() && box->enabled() && !box->locked()
            && (box->tabIndex() < 0 || !box->tabStop()))
            names << box->objectName();
    }
    return names;
}

} // namespace br::test
