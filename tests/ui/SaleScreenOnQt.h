#pragma once

#include "app/TillRoutines.h"
#include "prompt/OperatorPrompt.h"
#include "sale/FrmMain.h"
#include "tillui/FrmMainView.h"
#include "tillui/TillViews.h"
#include "ui/QtOperatorPrompt.h"

#include <QTest>

namespace br::viewtest {

// The sale screen with the till's own routines on its real view and the
// real Qt prompt, shown and active for the test's scope; the prompt and a
// new window are put back after it. `view()` is nullptr when it did not show.
class SaleScreenOnQt
{
public:
    SaleScreenOnQt()
    {
        bindTillRoutines();
        resetFrmMain();
        registerTillViews(m_prompt);
        m_previous = setPrompt(&m_prompt);
        frmMain().Show();
        m_view = qobject_cast<FrmMainView *>(m_prompt.viewOf(frmMain()));
        if (m_view) {
            m_view->activateWindow();
            m_active = QTest::qWaitForWindowActive(m_view);
        }
    }
    ~SaleScreenOnQt()
    {
        setPrompt(m_previous);
        resetFrmMain();
    }
    SaleScreenOnQt(const SaleScreenOnQt &) = delete;
    SaleScreenOnQt &operator=(const SaleScreenOnQt &) = delete;

    FrmMainView *view() const { return m_active ? m_view : nullptr; }

private:
    QtOperatorPrompt m_prompt;
    OperatorPrompt *m_previous = nullptr;
    FrmMainView *m_view = nullptr;
    bool m_active = false;
};

} // namespace br::viewtest
