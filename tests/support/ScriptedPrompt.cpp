/*
 * Plays the operator in tests: the expect functions append expectations to a queue, and the prompt
 * functions called by the program each pack their arguments into a Question and pass it to take().
 * take() logs the question, pops the front expectation and compares the two. On a match the prompt
 * function turns the expectation into its answer; on a mismatch a test failure is recorded and the
 * caller gets a fallback, so the program keeps running. Expectations must therefore be queued
 * before the code that asks, in the order of asking. Failures about an expectation point at the
 * test line that queued it.
 */
#include "ScriptedPrompt.h"

#include "prompt/OpenWrite.h"

#include <QStringList>

#include <algorithm>
#include <sstream>
#include <string>

namespace br {

const char *toString(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return "OK";
    case MsgButtons::OKCancel: return "OKCancel";
    case MsgButtons::AbortRetryIgnore: return "AbortRetryIgnore";
    case MsgButtons::YesNoCancel: return "YesNoCancel";
    case MsgButtons::YesNo: return "YesNo";
    case MsgButtons::RetryCancel: return "RetryCancel";
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when a new enumerator lacks a name.
    return "?";
}

const char *toString(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return "None";
    case MsgIcon::Critical: return "Critical";
    case MsgIcon::Question: return "Question";
    case MsgIcon::Exclamation: return "Exclamation";
    case MsgIcon::Information: return "Information";
    }
    return "?";
}

const char *toString(MsgResult result)
{
    switch (result) {
    case MsgResult::OK: return "OK";
    case MsgResult::Cancel: return "Cancel";
    case MsgResult::Abort: return "Abort";
    case MsgResult::Retry: return "Retry";
    case MsgResult::Ignore: return "Ignore";
    case MsgResult::Yes: return "Yes";
    case MsgResult::No: return "No";
    }
    return "?";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to stay in the
// namespace of the enums they print.
void PrintTo(MsgResult result, std::ostream *os) { *os << toString(result); }
void PrintTo(MsgButtons buttons, std::ostream *os) { *os << toString(buttons); }
void PrintTo(MsgIcon icon, std::ostream *os) { *os << toString(icon); }

namespace {

std::string quoted(const QString &text)
{
    return '"' + text.toStdString() + '"';
}

// Shows only the fields that the kind of question fills in; the others still hold their defaults
// and would mislead in a failure message.
std::string describe(const ScriptedPrompt::Question &q)
{
    std::ostringstream out;
    switch (q.kind) {
    case ScriptedPrompt::Kind::Message:
        out << "message box " << quoted(q.text) << ", title " << quoted(q.title) << ", buttons "
            << toString(q.buttons) << ", icon " << toString(q.icon);
        break;
    case ScriptedPrompt::Kind::Input:
        out << (q.masked ? "masked input box " : "input box ") << quoted(q.text) << ", title "
            << quoted(q.title) << ", default " << quoted(q.defaultText);
        break;
    case ScriptedPrompt::Kind::Form:
        out << (q.modal ? "modal window " : "window ") << q.text.toStdString();
        break;
    case ScriptedPrompt::Kind::Color:
        out << "colour dialog " << quoted(q.text) << ", starting at " << q.color;
        break;
    case ScriptedPrompt::Kind::Printer:
        out << "printer dialog " << quoted(q.text) << " offering " << quoted(q.printers.join(", "))
            << ", starting at " << quoted(q.defaultText);
        break;
    }
    return out.str();
}

const char *kindName(ScriptedPrompt::Kind kind)
{
    switch (kind) {
    case ScriptedPrompt::Kind::Message: return "message box";
    case ScriptedPrompt::Kind::Input: return "input box";
    case ScriptedPrompt::Kind::Form: return "window";
    case ScriptedPrompt::Kind::Color: return "colour dialog";
    case ScriptedPrompt::Kind::Printer: return "printer dialog";
    }
    return "?";
}

} // namespace

// Only fatal failures (ASSERT_*, FAIL) silence the check. The mismatches reported in this class
// are non-fatal, so after one of them the unasked expectations are still listed.
ScriptedPrompt::~ScriptedPrompt()
{
    // After a fatal failure the test stopped early; what it left unasked is noise.
    if (!::testing::Test::HasFatalFailure())
        verify();
}

ScriptedPrompt::Expectation &ScriptedPrompt::queue(Kind kind, const QString &text,
                                                   std::source_location where)
{
    // The returned reference lets the test chain withTitle() and the like. A deque keeps
    // references to its elements valid while others are added at the end or removed from the
    // front, so it holds until take() removes this very expectation.
    Expectation &e = m_expected.emplace_back();
    e.m_kind = kind;
    e.m_text = text;
    e.m_where = where;
    return e;
}

ScriptedPrompt::Expectation &ScriptedPrompt::expectMessage(const QString &text, MsgResult answer,
                                                           std::source_location where)
{
    Expectation &e = queue(Kind::Message, text, where);
    e.m_answer = answer;
    return e;
}

ScriptedPrompt::Expectation &ScriptedPrompt::expectInput(const QString &prompt,
                                                         std::optional<QString> answer,
                                                         std::source_location where)
{
    Expectation &e = queue(Kind::Input, prompt, where);
    e.m_input = std::move(answer);
    return e;
}

ScriptedPrompt::Expectation &ScriptedPrompt::expectForm(const QString &name,
                                                        std::function<void(Form &)> action,
                                                        std::source_location where)
{
    Expectation &e = queue(Kind::Form, name, where);
    e.m_action = std::move(action);
    return e;
}

void ScriptedPrompt::verify()
{
    for (const Expectation &e : m_expected) {
        ADD_FAILURE_AT(e.m_where.file_name(), static_cast<int>(e.m_where.line()))
            << "Scripted " << kindName(e.m_kind) << ' ' << quoted(e.m_text)
            << " was never asked";
    }
    // Emptying the queue keeps the destructor from reporting the same expectations again after a
    // test has called verify() itself.
    m_expected.clear();
}

// Includes boxes that did not match the script, since take() logs a question before judging it.
QStringList ScriptedPrompt::messageTexts() const
{
    QStringList texts;
    for (const Question &q : m_asked) {
        if (q.kind == Kind::Message)
            texts << q.text;
    }
    return texts;
}

std::optional<ScriptedPrompt::Expectation> ScriptedPrompt::take(const Question &q)
{
    m_asked.push_back(q);
    // A modal question holds its caller until it is answered, while a non-modal window does not,
    // so only the latter skips this check. It comes before matching and so covers unscripted
    // questions too.
    if (q.kind != Kind::Form || q.modal)
        checkNoOpenWrite(QString::fromStdString(describe(q)));
    if (m_expected.empty()) {
        ADD_FAILURE() << "Unexpected " << describe(q) << ": nothing more was scripted";
        return std::nullopt;
    }
    // Moved out because pop_front() destroys the element. The expectation is used up even if it
    // turns out not to match, so one wrong question does not shift the pairing of the later ones.
    Expectation e = std::move(m_expected.front());
    m_expected.pop_front();

    std::string mismatch;
    // Collects the differences instead of stopping at the first, so a single failure lists them
    // all.
    auto differs = [&mismatch](const char *what, const std::string &expected, const std::string &got) {
        mismatch += std::string("\n  ") + what + ": expected " + expected + ", got " + got;
    };
    // Window names must be equal, other texts need only contain the scripted part, case included:
    // "Delete" accepts "Delete order 12?", but "frmMain" does not accept "frmMain2".
    if (e.m_kind != q.kind) {
        differs("kind", kindName(e.m_kind), kindName(q.kind));
    } else if (q.kind == Kind::Form ? q.text != e.m_text : !q.text.contains(e.m_text)) {
        differs(q.kind == Kind::Form ? "name" : "text", quoted(e.m_text), quoted(q.text));
    }
    // Details are compared only within the same kind, and only those the test set; an unset
    // optional accepts anything. Setting one the kind does not fill compares it with the
    // Question's default: a title on a window is held against an empty string.
    if (e.m_kind == q.kind) {
        if (e.m_title && *e.m_title != q.title)
            differs("title", quoted(*e.m_title), quoted(q.title));
        if (e.m_buttons && *e.m_buttons != q.buttons)
            differs("buttons", toString(*e.m_buttons), toString(q.buttons));
        if (e.m_icon && *e.m_icon != q.icon)
            differs("icon", toString(*e.m_icon), toString(q.icon));
        if (e.m_defaultButton && *e.m_defaultButton != q.defaultButton)
            differs("default button", toString(*e.m_defaultButton), toString(q.defaultButton));
        if (e.m_defaultText && *e.m_defaultText != q.defaultText)
            differs("default", quoted(*e.m_defaultText), quoted(q.defaultText));
        if (e.m_masked && *e.m_masked != q.masked)
            differs("masked", *e.m_masked ? "yes" : "no", q.masked ? "yes" : "no");
        if (e.m_modal && *e.m_modal != q.modal)
            differs("modal", *e.m_modal ? "yes" : "no", q.modal ? "yes" : "no");
    }
    if (!mismatch.empty()) {
        ADD_FAILURE_AT(e.m_where.file_name(), static_cast<int>(e.m_where.line()))
            << "Unexpected " << describe(q) << mismatch;
        return std::nullopt;
    }
    // The expectation has already left the queue, so a question asked from inside this action
    // takes the next one in line.
    if (e.m_whileShown)
        e.m_whileShown();
    return e;
}

MsgResult ScriptedPrompt::messageBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                                     const QString &title)
{
    // With no default given, the first button counts as the default, and that is what
    // withDefaultButton() is compared with.
    return messageBoxWithDefault(text, buttons, icon, title, buttonsOf(buttons).front());
}

MsgResult ScriptedPrompt::messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon,
                                                const QString &title, MsgResult defaultButton)
{
    Question q;
    q.kind = Kind::Message;
    q.text = text;
    q.title = title;
    q.buttons = buttons;
    q.icon = icon;
    q.defaultButton = defaultButton;
    const auto e = take(q);
    if (!e)
        return escapeAnswer(buttons);
    const auto offered = buttonsOf(buttons);
    // Checked here because the buttons are known only once the box is asked. Scripting Yes for an
    // OKCancel box, for example, fails the test and yields the escape answer.
    if (std::find(offered.begin(), offered.end(), e->m_answer) == offered.end()) {
        ADD_FAILURE_AT(e->m_where.file_name(), static_cast<int>(e->m_where.line()))
            << "Scripted answer " << toString(e->m_answer) << " is not a button of the "
            << describe(q);
        return escapeAnswer(buttons);
    }
    return e->m_answer;
}

std::optional<QString> ScriptedPrompt::inputBox(const QString &prompt, const QString &title,
                                                const QString &defaultText, bool masked)
{
    Question q;
    q.kind = Kind::Input;
    q.text = prompt;
    q.title = title;
    q.defaultText = defaultText;
    q.masked = masked;
    const auto e = take(q);
    // The caller sees nullopt both for a scripted Cancel and for a mismatch; only the mismatch has
    // recorded a failure.
    return e ? e->m_input : std::nullopt;
}

ScriptedPrompt::Expectation &ScriptedPrompt::expectColor(const QString &title, std::optional<quint32> answer,
                                                         std::source_location where)
{
    Expectation &e = queue(Kind::Color, title, where);
    e.m_color = answer;
    return e;
}

std::optional<quint32> ScriptedPrompt::chooseColor(const QString &title, quint32 current)
{
    Question q;
    q.kind = Kind::Color;
    // The title serves as text as well, so expectColor() matches part of it while withTitle()
    // demands all of it. The starting colour is not compared; a test can read it through asked().
    q.text = title;
    q.title = title;
    q.color = current;
    const auto e = take(q);
    return e ? e->m_color : std::nullopt;
}

ScriptedPrompt::Expectation &ScriptedPrompt::expectPrinter(const QString &title, std::optional<QString> answer,
                                                           std::source_location where)
{
    Expectation &e = queue(Kind::Printer, title, where);
    // Shares m_input with input boxes; the kind check in take() keeps the two from being confused.
    e.m_input = std::move(answer);
    return e;
}

std::optional<QString> ScriptedPrompt::choosePrinter(const QString &title, const QStringList &printers,
                                                     const QString &current)
{
    Question q;
    q.kind = Kind::Printer;
    q.text = title;
    q.title = title;
    q.printers = printers;
    q.defaultText = current;
    const auto e = take(q);
    // A scripted Cancel leaves here, before the check that the answer is among the offered
    // printers.
    if (!e || !e->m_input)
        return std::nullopt;
    if (!printers.contains(*e->m_input)) {
        ADD_FAILURE_AT(e->m_where.file_name(), static_cast<int>(e->m_where.line()))
            << "The scripted printer " << quoted(*e->m_input) << " is not offered by the " << describe(q);
        return std::nullopt;
    }
    return e->m_input;
}

void ScriptedPrompt::showForm(Form &form, bool modal)
{
    Question q;
    q.kind = Kind::Form;
    q.text = form.name();
    q.modal = modal;
    const auto e = take(q);
    if (!e)
        return;
    // Shown before the action runs, so the action works on a visible window, and hiding it is what
    // the check below looks for.
    form.setVisible(true);
    // Without an action a non-modal window simply stays shown.
    if (e->m_action)
        e->m_action(form);
    else if (modal)
        form.unload();
    // The form is read again here, so the action of a modal window may hide or unload it but must
    // not destroy the object.
    if (modal && form.isVisible()) {
        ADD_FAILURE_AT(e->m_where.file_name(), static_cast<int>(e->m_where.line()))
            << "Modal window " << form.name().toStdString()
            << " is still shown after its scripted action; the program would wait here."
               " It is unloaded now.";
        form.unload();
    }
}

} // namespace br
