#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace br {

// Base of every window's model: the state and handlers of one window, with no
// widget in it. A view shows it and forwards the operator's keys and clicks.
class FormModel
{
public:
    enum class WindowChange { Shown, Hidden, Unloaded, Destroyed };
    using WindowListener = std::function<void(WindowChange)>;

    // A model is loaded from its construction until it is unloaded or
    // destroyed; showing it again loads it again.
    explicit FormModel(QString name);
    virtual ~FormModel();

    // Listeners hold on to the model; a copy would leave them behind.
    FormModel(const FormModel &) = delete;
    FormModel &operator=(const FormModel &) = delete;

    // The window's name as the system knows it ("frmMain", "frmLogin", ...).
    const QString &name() const { return m_name; }

    bool isVisible() const { return m_visible; }
    // Showing an unloaded window loads it again, as the system's forms do.
    void setVisible(bool visible)
    {
        if (visible && m_unloaded) {
            m_unloaded = false;
            registerLoaded();
        }
        if (visible == m_visible)
            return;
        m_visible = visible;
        notify(visible ? WindowChange::Shown : WindowChange::Hidden);
    }

    // Set when the window's own code unloads it; a modal show returns then
    // (and when the window is hidden).
    bool isUnloaded() const { return m_unloaded; }
    void unload()
    {
        if (m_unloaded)
            return;
        m_unloaded = true;
        m_visible = false;
        unregisterLoaded();
        notify(WindowChange::Unloaded);
    }

    // The program's loaded windows, in the order they were loaded (the
    // system's list of open windows, walked from first to last).
    static std::vector<FormModel *> loadedForms();
    // The loaded windows of that name (compared exactly), in the same order.
    static std::vector<FormModel *> loadedForms(const QString &name);
    static bool isLoaded(const FormModel *form);

    // The operator prompt listens here to end a modal show and to follow the
    // window with its view. Returns an id for removeWindowListener.
    int addWindowListener(WindowListener listener)
    {
        m_listeners.emplace_back(++m_lastListenerId, std::move(listener));
        return m_lastListenerId;
    }
    void removeWindowListener(int id)
    {
        std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
    }

private:
    void registerLoaded();
    void unregisterLoaded();

    void notify(WindowChange change)
    {
        // A listener may remove itself (or others) while being told.
        const auto listeners = m_listeners;
        for (const auto &[id, listener] : listeners) {
            const bool stillListening = std::any_of(m_listeners.begin(), m_listeners.end(),
                                                    [id = id](const auto &e) { return e.first == id; });
            if (stillListening)
                listener(change);
        }
    }

    QString m_name;
    bool m_visible = false;
    bool m_unloaded = false;
    std::vector<std::pair<int, WindowListener>> m_listeners;
    int m_lastListenerId = 0;
};

} // namespace br
