#include "form/Routine.h"

#include <algorithm>

namespace br {

namespace {

// Never destroyed: routines in static storage take themselves off the list
// at program end, after a function-local list would already be gone.
std::vector<RoutineBase *> &registry()
{
    static auto *list = new std::vector<RoutineBase *>;
    return *list;
}

RoutineLog *installedLog = nullptr;

} // namespace

RoutineLog *setRoutineLog(RoutineLog *log)
{
    return std::exchange(installedLog, log);
}

RoutineLog *routineLog()
{
    return installedLog;
}

RoutineBase::RoutineBase(const char *name) : m_name(name)
{
    registry().push_back(this);
}

RoutineBase::~RoutineBase()
{
    std::erase(registry(), this);
}

const std::vector<RoutineBase *> &RoutineBase::all()
{
    return registry();
}

RoutineBase *RoutineBase::find(const QString &name)
{
    for (RoutineBase *routine : registry())
        if (routine->name() == name)
            return routine;
    return nullptr;
}

} // namespace br
