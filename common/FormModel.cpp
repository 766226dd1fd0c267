#include "FormModel.h"

namespace br {

namespace {

// Windows live in the one window thread, so the list needs no lock. The
// list is never destroyed: a window held in static storage (the global state)
// is destroyed at program end, after a list of function-local static storage
// would already be gone, and still takes itself off the list.
std::vector<FormModel *> &loadedList()
{
    static auto *list = new std::vector<FormModel *>;
    return *list;
}

} // namespace

FormModel::FormModel(QString name) : m_name(std::move(name))
{
    registerLoaded();
}

FormModel::~FormModel()
{
    unregisterLoaded();
    notify(WindowChange::Destroyed);
}

void FormModel::registerLoaded()
{
    loadedList().push_back(this);
}

void FormModel::unregisterLoaded()
{
    std::erase(loadedList(), this);
}

std::vector<FormModel *> FormModel::loadedForms()
{
    return loadedList();
}

std::vector<FormModel *> FormModel::loadedForms(const QString &name)
{
    std::vector<FormModel *> out;
    for (FormModel *form : loadedList()) {
        if (form->name() == name)
            out.push_back(form);
    }
    return out;
}

bool FormModel::isLoaded(const FormModel *form)
{
    const auto &list = loadedList();
    return std::find(list.begin(), list.end(), form) != list.end();
}

} // namespace br
