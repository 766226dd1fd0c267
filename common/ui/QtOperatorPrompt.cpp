#include "ui/QtOperatorPrompt.h"

#include "form/Form.h"
#include "prompt/OpenWrite.h"
#include "ui/FormView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QEventLoop>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QtDebug>

#include <utility>
#include <vector>

namespace br {

namespace {

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}


// The buttons speak the operator's language, whatever Qt's translation, and
// carry access letters (Alt+J, Alt+N …) that differ within every set of
// buttons a box can have.
QString buttonText(MsgResult result)
{
    switch (result) {
    case MsgResult::OK: return QStringLiteral("&OK");
    case MsgResult::Cancel: return QStringLiteral("&Avbryt");
    case MsgResult::Abort: return QStringLiteral("&Avbryt");
    case MsgResult::Retry: return QString::fromUtf8("&Prøv igjen");
    case MsgResult::Ignore: return QStringLiteral("&Ignorer");
    case MsgResult::Yes: return QStringLiteral("&Ja");
    case MsgResult::No: return QStringLiteral("&Nei");
    }
    return QString();
}

// Tells when a view is hidden by anything but the window system (closed by
// its frame, Escape, its own code); minimising is spontaneous and ignored.
class HideWatcher : public QObject
{
public:
    HideWatcher(QWidget *view, std::function<void()> onHidden)
        : QObject(view), m_onHidden(std::move(onHidden))
    {
        view->installEventFilter(this);
    }

    // Safe to call from inside the callback, unlike deleting the watcher.
    void disarm() { m_armed = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_armed && event->type() == QEvent::Hide && !event->spontaneous())
            m_onHidden();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onHidden;
    bool m_armed = true;
};

// The window system's keys of a box: Alt+F4 closes it as its frame's close
// button does (the box's cancel answer), also without a window manager, and
// once it has closed its keys go back to the window under it.
class BoxKeys
{
public:
    BoxKeys(QWidget *box, QWidget *owner) : m_box(box), m_owner(owner)
    {
        auto *close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), box);
        QObject::connect(close, &QShortcut::activated, box, &QWidget::close);
    }
    ~BoxKeys()
    {
        if (m_box)
            m_box->hide();
        FormView::giveKeysBack(m_box, m_owner);
    }
    BoxKeys(const BoxKeys &) = delete;
    BoxKeys &operator=(const BoxKeys &) = delete;

private:
    QPointer<QWidget> m_box;
    QPointer<QWidget> m_owner;
};

// A message box has no field that takes letters: a button's access letter
// alone answers it, at once (as Alt with the letter does in every window,
// TypeAhead), so an Enter typed right after the letter finds the box gone.
class LettersAnswer : public QObject
{
public:
    explicit LettersAnswer(QWidget *box) : QObject(box)
    {
        const auto buttons = box->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            button->installEventFilter(this);
            m_buttons.push_back(button);
        }
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
                for (QAbstractButton *button : m_buttons) {
                    const QKeySequence letter = button ? button->shortcut() : QKeySequence();
                    if (button && button->isEnabled() && !letter.isEmpty()
                        && letter[0].key() == (key->key() & ~Qt::KeyboardModifierMask)) {
                        button->click();
                        return true;
                    }
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<QPointer<QAbstractButton>> m_buttons;
};

// The window a view shows in: its own, or its window in a frame's work area.
QWidget *outerOf(QWidget *view)
{
    if (!view)
        return nullptr;
    auto *sub = qobject_cast<QMdiSubWindow *>(view->parentWidget());
    return sub ? static_cast<QWidget *>(sub) : view;
}

} // namespace

QMessageBox::StandardButton qtButton(MsgResult result)
{
    switch (result) {
    case MsgResult::OK: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QtOperatorPrompt::~QtOperatorPrompt()
{
    while (!m_modeless.empty())
        dropModeless(m_modeless.begin()->first, true);
}

void QtOperatorPrompt::registerView(const QString &formName, ViewFactory factory)
{
    m_factories.insert(formName, std::move(factory));
}

bool QtOperatorPrompt::hasView(const QString &formName) const
{
    return m_factories.contains(formName);
}

MsgResult QtOperatorPrompt::messageBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                                       const QString &title)
{
    return messageBoxWithDefault(text, buttons, icon, title, buttonsOf(buttons).front());
}

MsgResult QtOperatorPrompt::messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon,
                                                  const QString &title, MsgResult defaultButton)
{
    checkNoOpenWrite(QStringLiteral("message box \"%1\"").arg(text));
    QWidget *owner = FormView::dialogOwner();
    QMessageBox box(qtIcon(icon), title, text, QMessageBox::NoButton, owner);
    // A question or message is answered only by keys typed once it is seen.
    box.setProperty(raisedByProgramProperty, true);
    const BoxKeys boxKeys(&box, owner);
    const MsgResult escape = escapeAnswer(buttons);
    std::vector<std::pair<QAbstractButton *, MsgResult>> answers;
    for (MsgResult result : buttonsOf(buttons)) {
        QPushButton *button = box.addButton(qtButton(result));
        button->setText(buttonText(result));
        if (result == defaultButton)
            box.setDefaultButton(button);
        if (result == escape)
            box.setEscapeButton(button);
        answers.emplace_back(button, result);
    }
    new LettersAnswer(&box);
    box.exec();
    for (const auto &[button, result] : answers) {
        if (button == box.clickedButton())
            return result;
    }
    return escape;
}

std::optional<QString> QtOperatorPrompt::inputBox(const QString &prompt, const QString &title,
                                                  const QString &defaultText, bool masked)
{
    checkNoOpenWrite(QStringLiteral("input box \"%1\"").arg(prompt));
    QWidget *owner = FormView::dialogOwner();
    QInputDialog dialog(owner);
    dialog.setProperty(raisedByProgramProperty, RaisedByProgram::active());
    // An amount, a quantity or a name is typed by hand; a scanner's code
    // is an answer only where the box asks for a code.
    dialog.setProperty(takesScansProperty, AsksForACode::active());
    const BoxKeys boxKeys(&dialog, owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(buttonText(MsgResult::OK));
    dialog.setCancelButtonText(buttonText(MsgResult::Cancel));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<quint32> QtOperatorPrompt::chooseColor(const QString &title, quint32 current)
{
    checkNoOpenWrite(QStringLiteral("colour dialog \"%1\"").arg(title));
    QWidget *owner = FormView::dialogOwner();
    QColorDialog dialog(QColor(int(current & 0xFF), int((current >> 8) & 0xFF), int((current >> 16) & 0xFF)), owner);
    const BoxKeys boxKeys(&dialog, owner);
    dialog.setWindowTitle(title);
    const QColor chosen = dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
    if (!chosen.isValid())
        return std::nullopt;
    return quint32(chosen.red()) | (quint32(chosen.green()) << 8) | (quint32(chosen.blue()) << 16);
}

std::optional<QString> QtOperatorPrompt::choosePrinter(const QString &title, const QStringList &printers,
                                                      const QString &current)
{
    checkNoOpenWrite(QStringLiteral("printer dialog \"%1\"").arg(title));
    QWidget *owner = FormView::dialogOwner();
    QInputDialog dialog(owner);
    const BoxKeys boxKeys(&dialog, owner);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(QStringLiteral("Navn:"));
    dialog.setComboBoxItems(printers);
    dialog.setComboBoxEditable(false);
    if (printers.contains(current))
        dialog.setTextValue(current);
    dialog.setOkButtonText(buttonText(MsgResult::OK));
    dialog.setCancelButtonText(buttonText(MsgResult::Cancel));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QWidget *QtOperatorPrompt::makeView(Form &form)
{
    const auto factory = m_factories.constFind(form.name());
    QWidget *view = factory != m_factories.constEnd() ? (*factory)(form) : nullptr;
    if (!view)
        qCritical("No view is registered for the window %s", qUtf8Printable(form.name()));
    return view;
}

void QtOperatorPrompt::showForm(Form &form, bool modal)
{
    if (!modal) {
        showModeless(form);
        return;
    }
    checkNoOpenWrite(QStringLiteral("modal window %1").arg(form.name()));
    if (QWidget *view = makeView(form))
        showModal(form, view);
}

void QtOperatorPrompt::showModal(Form &form, QWidget *view)
{
    QPointer<QWidget> guard(view);
    QEventLoop loop;
    bool ended = false;
    bool formGone = false;
    // The view goes as the window closes, not once its wait has ended: a
    // key typed after the one that closed it must find it gone, and wait
    // for what the code that opened it does next.
    auto end = [&] {
        ended = true;
        if (guard)
            guard->hide();
        loop.quit();
    };

    const int listenerId = form.addWindowListener([&](Form::WindowChange change) {
        if (change == Form::WindowChange::Destroyed)
            formGone = true;
        if (change != Form::WindowChange::Shown)
            end();
    });
    // Closed by the operator (frame, Escape): the window is unloaded, as
    // closing a window by its frame does.
    auto *watcher = new HideWatcher(view, [&] {
        if (!formGone && form.isVisible())
            form.unload();
        end();
    });
    const auto destroyedConnection = QObject::connect(view, &QObject::destroyed, view, [&] {
        end();
    });

    view->setWindowModality(Qt::ApplicationModal);
    view->setProperty(raisedByProgramProperty, RaisedByProgram::active());
    // The model is visible before its view shows it, so the view's first
    // look (and any activation handling) sees a shown window.
    form.setVisible(true);
    if (!ended && guard)
        view->show();
    // The window may have closed itself while being shown.
    if (!ended)
        loop.exec(QEventLoop::DialogExec);

    if (!formGone)
        form.removeWindowListener(listenerId);
    if (guard) {
        QObject::disconnect(destroyedConnection);
        delete watcher;
        view->hide();
        delete view;
    }
}

void QtOperatorPrompt::showModeless(Form &form)
{
    if (auto it = m_modeless.find(&form); it != m_modeless.end() && it->second.view) {
        form.setVisible(true);
        QWidget *view = outerOf(it->second.view);
        view->show();
        if (auto *sub = qobject_cast<QMdiSubWindow *>(view); sub && sub->mdiArea()) {
            sub->mdiArea()->setActiveSubWindow(sub);
            view = sub->window();
        }
        view->raise();
        view->activateWindow();
        return;
    }
    dropModeless(&form, true);

    QWidget *view = makeView(form);
    if (!view)
        return;
    // A child of a frame lies in the frame's work area, in a window of its own there.
    QMdiSubWindow *sub = nullptr;
    if (Form *frame = form.mdiParent()) {
        FormView *frameView = FormView::of(*frame);
        if (frameView && frameView->mdiArea()) {
            sub = frameView->mdiArea()->addSubWindow(view);
            sub->setObjectName(form.name() + QStringLiteral("Window"));
        }
    }
    Form *model = &form;
    Shown &shown = m_modeless[model];
    shown.view = view;
    shown.listenerId = form.addWindowListener([this, model](Form::WindowChange change) {
        auto it = m_modeless.find(model);
        if (it == m_modeless.end())
            return;
        QWidget *view = outerOf(it->second.view);
        switch (change) {
        case Form::WindowChange::Shown:
            if (view)
                view->show();
            break;
        case Form::WindowChange::Hidden:
            if (view)
                view->hide();
            break;
        case Form::WindowChange::Unloaded:
            dropModeless(model, true);
            break;
        case Form::WindowChange::Destroyed:
            dropModeless(model, false);
            break;
        }
    });
    // A child's window hides and shows again as it is minimised or
    // maximised; it closes through its view's close (FormView::closeEvent).
    if (!sub) {
        shown.watcher = new HideWatcher(view, [model] {
            if (model->isVisible())
                model->unload();
        });
    }

    form.setVisible(true);
    if (sub) {
        view->show();
        sub->show();
        auto *child = qobject_cast<FormView *>(view);
        if (child)
            sub->resize(sub->size() - view->size() + child->preferredSize());
        sub->mdiArea()->setActiveSubWindow(sub);
        return;
    }
    view->show();
}

void QtOperatorPrompt::dropModeless(Form *form, bool removeListener)
{
    auto it = m_modeless.find(form);
    if (it == m_modeless.end())
        return;
    Shown shown = it->second;
    m_modeless.erase(it);
    if (removeListener)
        form->removeWindowListener(shown.listenerId);
    if (shown.view) {
        // The view may be in the middle of its own event (the click that
        // unloaded the window), so it goes once that has returned.
        if (shown.watcher)
            static_cast<HideWatcher *>(shown.watcher.data())->disarm();
        QWidget *outer = outerOf(shown.view);
        outer->hide();
        outer->deleteLater();
    }
}

QWidget *QtOperatorPrompt::viewOf(const Form &form) const
{
    auto it = m_modeless.find(const_cast<Form *>(&form));
    return it != m_modeless.end() ? it->second.view.data() : nullptr;
}

} // namespace br
