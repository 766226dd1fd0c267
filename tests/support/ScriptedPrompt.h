#pragma once

#include "form/Form.h"
#include "prompt/OperatorPrompt.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <source_location>
#include <vector>

namespace br {

// Readable names in failure messages and in EXPECT_EQ on answers.
const char *toString(MsgButtons buttons);
const char *toString(MsgIcon icon);
const char *toString(MsgResult result);
void PrintTo(MsgResult result, std::ostream *os);
void PrintTo(MsgButtons buttons, std::ostream *os);
void PrintTo(MsgIcon icon, std::ostream *os);

// An operator prompt answered from a script. Each question takes the next
// expectation in order and must match it; anything else fails the running
// test and gets the safe answer (the box's escape answer, a cancelled input,
// a window left alone). Expectations never asked fail the test on verify()
// or when the script is destroyed.
class ScriptedPrompt : public OperatorPrompt
{
public:
    enum class Kind { Message, Input, Form, Color, Printer };

    struct Question
    {
        Kind kind = Kind::Message;
        QString text;         // message text, input prompt or window name
        QString title;        // message and input boxes
        MsgButtons buttons = MsgButtons::OK;
        MsgIcon icon = MsgIcon::None;
        QString defaultText;  // input boxes
        MsgResult defaultButton = MsgResult::OK; // message boxes: the one Enter presses
        bool masked = false;  // input boxes
        bool modal = false;   // windows
        quint32 color = 0;    // colour dialogs: the colour it starts at
        QStringList printers; // printer dialogs: the queues offered (defaultText: the one it starts at)
    };

    class Expectation
    {
    public:
        Expectation &withButtons(MsgButtons buttons) { m_buttons = buttons; return *this; }
        Expectation &withIcon(MsgIcon icon) { m_icon = icon; return *this; }
        Expectation &withTitle(const QString &title) { m_title = title; return *this; }
        Expectation &withDefault(const QString &defaultText) { m_defaultText = defaultText; return *this; }
        Expectation &withDefaultButton(MsgResult button) { m_defaultButton = button; return *this; }
        Expectation &masked(bool masked = true) { m_masked = masked; return *this; }
        Expectation &modal(bool modal = true) { m_modal = modal; return *this; }
        // Runs while the question is shown, before it is answered: what goes
        // on elsewhere while the operator reads it.
        Expectation &whileShown(std::function<void()> action) { m_whileShown = std::move(action); return *this; }

    private:
        friend class ScriptedPrompt;
        Kind m_kind = Kind::Message;
        QString m_text;
        std::optional<MsgButtons> m_buttons;
        std::optional<MsgIcon> m_icon;
        std::optional<QString> m_title;
        std::optional<QString> m_defaultText;
        std::optional<MsgResult> m_defaultButton;
        std::optional<bool> m_masked;
        std::optional<bool> m_modal;
        MsgResult m_answer = MsgResult::OK;
        std::optional<QString> m_input;
        std::optional<quint32> m_color;
        std::function<void(Form &)> m_action;
        std::function<void()> m_whileShown;
        std::source_location m_where;
    };

    ScriptedPrompt() = default;
    ~ScriptedPrompt() override;
    ScriptedPrompt(const ScriptedPrompt &) = delete;
    ScriptedPrompt &operator=(const ScriptedPrompt &) = delete;

    // A message box whose text contains `text` (an empty text matches any),
    // answered with `answer`, which must be one of the box's buttons.
    Expectation &expectMessage(const QString &text, MsgResult answer,
                               std::source_location where = std::source_location::current());
    // An input box whose prompt contains `prompt`; nullopt answers Cancel.
    Expectation &expectInput(const QString &prompt, std::optional<QString> answer,
                             std::source_location where = std::source_location::current());
    // A colour dialog whose title contains `title`; nullopt answers Cancel.
    Expectation &expectColor(const QString &title, std::optional<quint32> answer,
                             std::source_location where = std::source_location::current());
    // A printer dialog whose title contains `title`; nullopt answers Cancel.
    // The answer must be one of the queues offered.
    Expectation &expectPrinter(const QString &title, std::optional<QString> answer,
                               std::source_location where = std::source_location::current());
    // A window shown by name. The action plays the operator: it works the
    // model's handlers while the window is shown. A modal window must be
    // hidden or unloaded when the action returns; with no action the operator
    // closes it by its frame (it is unloaded).
    Expectation &expectForm(const QString &name, std::function<void(Form &)> action = {},
                            std::source_location where = std::source_location::current());
    // The same with the window's own model type: expectForm<LoginForm>("frmLogin", ...).
    template <class Window>
    Expectation &expectForm(const QString &name, std::function<void(Window &)> action,
                            std::source_location where = std::source_location::current())
    {
        return expectForm(
            name,
            [name, action = std::move(action), where](Form &model) {
                auto *form = dynamic_cast<Window *>(&model);
                if (!form) {
                    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                        << "Window " << name.toStdString() << " is not of the scripted model type";
                    model.unload();
                    return;
                }
                if (action)
                    action(*form);
            },
            where);
    }

    // Fails the test for every expectation not yet asked, and forgets them.
    void verify();
    std::size_t pendingCount() const { return m_expected.size(); }

    // Every question asked so far, expected or not, in order.
    const std::vector<Question> &asked() const { return m_asked; }
    // The texts of the message boxes asked so far.
    QStringList messageTexts() const;

    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                         const QString &title) override;
    MsgResult messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon,
                                    const QString &title, MsgResult defaultButton) override;
    std::optional<quint32> chooseColor(const QString &title, quint32 current) override;
    std::optional<QString> choosePrinter(const QString &title, const QStringList &printers,
                                         const QString &current) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                     const QString &defaultText = QString(),
                                     bool masked = false) override;
    void showForm(Form &form, bool modal) override;

private:
    Expectation &queue(Kind kind, const QString &text, std::source_location where);
    // Takes the next expectation when it matches the question; otherwise
    // reports the mismatch and returns nullopt.
    std::optional<Expectation> take(const Question &question);

    std::deque<Expectation> m_expected;
    std::vector<Question> m_asked;
};

// Makes a prompt the program's prompt while it lives, then puts back the one before.
class ScopedPrompt
{
public:
    explicit ScopedPrompt(OperatorPrompt &prompt) : m_previous(setPrompt(&prompt)) {}
    ~ScopedPrompt() { setPrompt(m_previous); }
    ScopedPrompt(const ScopedPrompt &) = delete;
    ScopedPrompt &operator=(const ScopedPrompt &) = delete;

private:
    OperatorPrompt *m_previous;
};

} // namespace br
