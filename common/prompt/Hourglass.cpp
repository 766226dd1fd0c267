/*
 * Counts the living Hourglass objects and calls the handler only when that count leaves zero or
 * comes back to it.
 */
#include "prompt/Hourglass.h"

namespace br {

namespace {

int depth = 0;
void (*pointerHandler)(bool) = nullptr;

} // namespace

Hourglass::Hourglass()
{
    if (depth++ == 0 && pointerHandler)
        pointerHandler(true);
}

Hourglass::~Hourglass()
{
    if (--depth == 0 && pointerHandler)
        pointerHandler(false);
}

bool Hourglass::shown()
{
    return depth > 0;
}

void Hourglass::setHandler(void (*handler)(bool shown))
{
    pointerHandler = handler;
}

} // namespace br
