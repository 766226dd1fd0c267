#pragma once

#include "base/NumberedError.h"

#include <functional>
#include <utility>
#include <vector>

namespace br {

// How one master-data operation meets a failing step. A step is one
// statement: a test, one call on a source, cursor or window, one field's
// assignment with its conversions. A failing step is given up and the
// operation goes on with the next: the numbers the operation expects (a
// missing column 3265, no current row 3021) are passed over without a word,
// the file-lock count (3052) after a pause of 2 seconds where the operation
// waits for it, and every other failure is put to the operator by ShowError
// (Yes ends the program). Inside a quiet stretch (the row loops of the
// updates) every failure is passed over.
struct ErrorPolicy
{
    std::vector<int> passedOver;
    bool pauseOnLockCount = false;
    // When set, the other failures are told the operator by this message
    // instead of ShowError's question, and the operation goes on.
    std::function<void(const NumberedError &)> report;
};

class StepRunner
{
public:
    explicit StepRunner(ErrorPolicy policy) : m_policy(std::move(policy)) {}

    // Runs one step. True when it ended without a failure; false when it
    // failed and the failure was passed over or answered No.
    template <class Step>
    bool step(Step &&run)
    {
        try {
            std::forward<Step>(run)();
            return true;
        } catch (const NumberedError &e) {
            handle(e);
            return false;
        }
    }

    // A step known to fail before it runs (a column the source lacks,
    // found once per source): handled as its failure would be, without
    // raising it on every row.
    void fail(const NumberedError &e) { handle(e); }

    // While one lives, every failure of this runner's steps is passed over.
    class QuietStretch
    {
    public:
        explicit QuietStretch(StepRunner &runner) : m_runner(runner) { ++m_runner.m_quiet; }
        ~QuietStretch() { --m_runner.m_quiet; }
        QuietStretch(const QuietStretch &) = delete;
        QuietStretch &operator=(const QuietStretch &) = delete;

    private:
        StepRunner &m_runner;
    };

    // Runs before every question, so that what the operation has stored
    // is kept whichever way the operator answers (a section commits its
    // transaction and begins the next). Empty: nothing.
    void setBeforeQuestion(std::function<void()> action) { m_beforeQuestion = std::move(action); }
    // Runs when the operator has answered No and the operation goes on (a
    // section begins its next transaction): nothing waits for the operator
    // inside one.
    void setAfterQuestion(std::function<void()> action) { m_afterQuestion = std::move(action); }

    // Puts another policy in force (a stretch of an operation that handles
    // its failures its own way) and gives back the one that was.
    ErrorPolicy exchangePolicy(ErrorPolicy policy) { return std::exchange(m_policy, std::move(policy)); }

    // The failures given up so far, passed over or answered.
    int failures() const { return m_failures; }
    // The first of them that the disk caused (full, failing, not writable),
    // as "number - description"; empty when none did.
    const QString &firstDiskFailure() const { return m_firstDiskFailure; }

private:
    void handle(const NumberedError &e);

    ErrorPolicy m_policy;
    std::function<void()> m_beforeQuestion;
    std::function<void()> m_afterQuestion;
    int m_quiet = 0;
    int m_failures = 0;
    QString m_firstDiskFailure;
};

// The policies of the full imports and of the updates and single fetches.
ErrorPolicy fullImportPolicy();  // 3265, 3021; 3052 after a pause
ErrorPolicy updatePolicy();      // 3265, 3021

} // namespace br
