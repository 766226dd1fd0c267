#pragma once

#include "prompt/OperatorPrompt.h"
#include "TillTexts.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace br::test {

// The operator of a SAP run: Yes to its final question, the answer of
// `answers` to a box whose text begins with its text, OK to every other
// message, no answer to a box that asks; each text noted.
class SapRunOperator : public OperatorPrompt
{
public:
    static inline const QString &Question = TransferQuestion;

    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        told << text;
        for (const auto &[begins, answer] : answers)
            if (text.startsWith(begins))
                return answer;
        return text == Question ? MsgResult::Yes : MsgResult::OK;
    }
    std::vector<std::pair<QString, MsgResult>> answers;
    std::optional<QString> inputBox(const QString &text, const QString &, const QString &, bool) override
    {
        told << text;
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}
    QStringList told;
};

} // namespace br::test
