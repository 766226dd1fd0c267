/*
 * Hands out one clipboard for reading and writing text: the platform's, unless setClipboard() has
 * put another in its place.
 */
#include "backoffice/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace br {

namespace {

class PlatformClipboard : public Clipboard
{
public:
    QString text() const override
    {
        // Qt's clipboard needs a QGuiApplication; without one the text reads as empty and
        // setText() does nothing.
        return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()->text()
                                                                              : QString();
    }
    void setText(const QString &text) override
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(text);
    }
};

Clipboard *&current()
{
    static Clipboard *set = nullptr;
    return set;
}

} // namespace

Clipboard &clipboard()
{
    static PlatformClipboard platform;
    return current() ? *current() : platform;
}

// Returns the previous replacement, or null, so a caller can put it back; null restores the
// platform's. Nothing here deletes either.
Clipboard *setClipboard(Clipboard *clipboard)
{
    Clipboard *before = current();
    current() = clipboard;
    return before;
}

} // namespace br
