/*
 * Keeps two replaceable callbacks, one that names an open write and one that reacts to it, and
 * joins them in a check. Without a probe, or when it names nothing, the check does nothing.
 */
#include "prompt/OpenWrite.h"

#include <QtGlobal>

#include <utility>

namespace br {

namespace {
// Built on first use, so it can be set during static initialization too.
std::function<QString()> &probe()
{
    static std::function<QString()> p;
    return p;
}

BoxInsideWrite &reaction()
{
    static BoxInsideWrite r;
    return r;
}
} // namespace

void setOpenWriteProbe(std::function<QString()> p)
{
    probe() = std::move(p);
}

BoxInsideWrite setBoxInsideWriteReaction(BoxInsideWrite r)
{
    return std::exchange(reaction(), std::move(r));
}

void checkNoOpenWrite(const QString &box)
{
    if (!probe())
        return;
    const QString holder = probe()();
    if (holder.isEmpty())
        return;
    if (reaction())
        reaction()(box, holder);
    else
        qWarning("A box waits for the operator while a write transaction is open on %s: %s",
                 qUtf8Printable(holder), qUtf8Printable(box));
}

} // namespace br
