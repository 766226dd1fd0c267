#pragma once

#include "QtPrinters.h"

#include "devices/BaxiCtrl.h"
#include "devices/BaxiSimulator.h"
#include "devices/FrmBAXI.h"
#include "ScriptedPrompt.h"

#include <QAbstractItemModel>
#include <QObject>

#include <functional>
#include <ostream>
#include <memory>
#include <vector>

namespace br::test {

// The card terminal of a test: every module object the till makes while it
// lives is a simulator with these settings (short delays unless changed).
class TerminalScript
{
public:
    TerminalScript()
    {
        settings.readyDelay = 0.3;
        settings.answerDelay = 1.0;
        settings.cancelDelay = 0.3;
        settings.reference = QStringLiteral("123456000789");
        m_previous = setBaxiCtrlFactory([this] {
            auto simulator = std::make_shared<BaxiSimulator>(settings);
            made.push_back(simulator);
            return simulator;
        });
    }
    ~TerminalScript() { setBaxiCtrlFactory(m_previous); }
    TerminalScript(const TerminalScript &) = delete;
    TerminalScript &operator=(const TerminalScript &) = delete;

    // The calls the till made to the last module object.
    QStringList journal() const { return made.empty() ? QStringList() : made.back()->journal(); }

    BaxiSimulatorSettings settings;
    std::vector<std::shared_ptr<BaxiSimulator>> made;

private:
    BaxiCtrlFactory m_previous;
};

// The terminal window of one payment as the operator sees it: the texts it
// lists, in order; onText runs as each arrives (the operator may act then).
struct TerminalWindow
{
    QStringList texts;
    std::function<void(FrmBAXI &, const QString &)> onText;

    // The payment's window, shown without being modal.
    void expectIn(ScriptedPrompt &script)
    {
        script
            .expectForm<FrmBAXI>(QStringLiteral("frmBAXI"),
                                 [this](FrmBAXI &window) {
                                     // A line is added empty, then given its text.
                                     QObject::connect(window.ListBaxi.model(), &QAbstractItemModel::dataChanged,
                                                      [this, &window](const QModelIndex &at, const QModelIndex &) {
                                                          const QString text = window.ListBaxi.List(at.row());
                                                          texts << text;
                                                          if (onText)
                                                              onText(window, text);
                                                      });
                                 })
            .modal(false);
    }
};

} // namespace br::test
