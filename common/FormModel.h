#pragma once

#include <QString>

#include <utility>

namespace br {

// Base of every window's model: the state and handlers of one window, with no
// widget in it. A view shows it and forwards the operator's keys and clicks.
class FormModel
{
public:
    explicit FormModel(QString name) : m_name(std::move(name)) {}
    virtual ~FormModel() = default;

    // The window's name as the system knows it ("frmMain", "frmLogin", ...).
    const QString &name() const { return m_name; }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // Set when the window's own code unloads it; a modal show returns then.
    bool isUnloaded() const { return m_unloaded; }
    void unload() { m_unloaded = true; m_visible = false; }

private:
    QString m_name;
    bool m_visible = false;
    bool m_unloaded = false;
};

} // namespace br
