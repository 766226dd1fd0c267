#pragma once

#include "prompt/OperatorPrompt.h"
#include "TillTexts.h"

#include <QString>
#include <QStringList>

namespace br::test {

// The operator of a SAP run: Yes to its final question, OK to every other
// message, no answer to a box that asks; each text noted.
class SapRunOperator : public OperatorPrompt
{
public:
    static inline const QString &Question = TransferQuestion;

    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        told << text;
        return text == Question ? MsgResult::Yes : MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &text, const QString &, const QString &, bool) override
    {
        told << text;
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}
    QStringList told;
};

} // namespace br::test
