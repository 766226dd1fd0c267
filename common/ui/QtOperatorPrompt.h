#pragma once

#include "prompt/OperatorPrompt.h"
#include "ui/TypeAhead.h"

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

namespace br {

// The button of a message box that gives `result`.
QMessageBox::StandardButton qtButton(MsgResult result);

// The operator prompt of the programs: real Qt dialogs. Windows are shown
// through views that register a factory per window name. Keys typed ahead of
// a box or window it shows reach that box or window (TypeAhead).
class QtOperatorPrompt : public OperatorPrompt
{
public:
    // Makes the view of a window for its model. The prompt owns the widget.
    using ViewFactory = std::function<QWidget *(Form &)>;

    QtOperatorPrompt() = default;
    ~QtOperatorPrompt() override;
    QtOperatorPrompt(const QtOperatorPrompt &) = delete;
    QtOperatorPrompt &operator=(const QtOperatorPrompt &) = delete;

    void registerView(const QString &formName, ViewFactory factory);
    bool hasView(const QString &formName) const;

    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                         const QString &title) override;
    MsgResult messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon,
                                    const QString &title, MsgResult defaultButton) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText = QString(),
                                    bool masked = false) override;
    // Modal: returns when the window is hidden or unloaded, or its view closed.
    // Not modal: the view stays until the window is unloaded; hiding the window
    // hides the view.
    std::optional<quint32> chooseColor(const QString &title, quint32 current) override;
    std::optional<QString> choosePrinter(const QString &title, const QStringList &printers,
                                         const QString &current) override;
    void showForm(Form &form, bool modal) override;

    // The view of a window shown without being modal, or nullptr.
    QWidget *viewOf(const Form &form) const;

private:
    struct Shown
    {
        QPointer<QWidget> view;
        QPointer<QObject> watcher;
        int listenerId = 0;
    };

    QWidget *makeView(Form &form);
    void showModal(Form &form, QWidget *view);
    void showModeless(Form &form);
    void dropModeless(Form *form, bool removeListener);

    TypeAhead m_typeAhead;
    QHash<QString, ViewFactory> m_factories;
    std::map<Form *, Shown> m_modeless;
};

} // namespace br
