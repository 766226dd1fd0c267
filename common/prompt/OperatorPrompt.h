#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace br {

class Form;

enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { OK, Cancel, Abort, Retry, Ignore, Yes, No };

// Every question to the operator goes through this interface: the programs
// answer it with real dialogs, the tests from a script.
class OperatorPrompt
{
public:
    virtual ~OperatorPrompt() = default;

    // A message box; the answer is the button pressed. A box with one OK
    // button answers OK.
    virtual MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                                 const QString &title) = 0;

    // The same with `defaultButton`, one of the box's buttons, as the one
    // Enter presses instead of the first: No where Yes would lose data.
    virtual MsgResult messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon,
                                            const QString &title, MsgResult defaultButton);

    // An input box; nullopt when the operator cancelled. A masked box hides
    // what is typed (passwords).
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                            const QString &defaultText = QString(),
                                            bool masked = false) = 0;

    // A colour picked in a colour dialog that starts at `current`: Windows
    // colour values (red in the low byte, then green, then blue); nullopt
    // when the operator cancelled. A prompt without a colour dialog cancels.
    virtual std::optional<quint32> chooseColor(const QString &title, quint32 current);

    // A printer picked among the print system's queues, starting at
    // `current`; nullopt when the operator cancelled. A prompt without a
    // printer dialog cancels.
    virtual std::optional<QString> choosePrinter(const QString &title, const QStringList &printers,
                                                 const QString &current);

    // Shows another window. A modal window returns when it has closed;
    // a window that is not modal returns at once.
    virtual void showForm(Form &form, bool modal) = 0;
};

// The buttons of a set, in the order shown; the first is the default.
std::vector<MsgResult> buttonsOf(MsgButtons buttons);

// The answer of a box closed without pressing a button (Escape or the window
// frame): Cancel where there is one, otherwise No, Abort or OK.
MsgResult escapeAnswer(MsgButtons buttons);

// The program's prompt. The programs set the Qt one at start; tests set a
// scripted one. Using it before one is set is a programming error.
OperatorPrompt &prompt();
// Returns the prompt that was set before, so a test can put it back.
OperatorPrompt *setPrompt(OperatorPrompt *prompt);

// Something the boxes and windows shown while one lives have in common
// (nested ones count as one); Kind names it.
template <class Kind>
class ScopedMark
{
public:
    ScopedMark() { ++depth(); }
    ~ScopedMark() { --depth(); }
    ScopedMark(const ScopedMark &) = delete;
    ScopedMark &operator=(const ScopedMark &) = delete;

    static bool active() { return depth() > 0; }

private:
    static int &depth()
    {
        static int d = 0;
        return d;
    }
};

// While one lives, the boxes and windows shown are the program's own asks
// (a price, quantity or serial number that the product needs, the
// operator's number a new sale needs), not ones the operator opened with a
// key in order to type into them: keys typed before such a box showed were
// meant for the window under it, and wait for it. A message box is always
// the program's own.
using RaisedByProgram = ScopedMark<struct RaisedByProgramMark>;

// While one lives, the input boxes shown ask for a code (a serial number, a
// product or customer number): a scanner's code typed once the box is up is
// its answer. Every other input box asks for what is typed by hand, and a
// scanned code waits for the window under it.
using AsksForACode = ScopedMark<struct AsksForACodeMark>;

// Shorthand for a message box with one OK button.
void msgBox(const QString &text, MsgIcon icon, const QString &title);

} // namespace br
