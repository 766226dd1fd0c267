#include "backoffice/FrmAbout.h"
#include "backoffice/FrmDataEdit2.h"
#include "backoffice/FrmEditCustomer.h"
#include "backoffice/FrmEditProduct.h"
#include "backoffice/FrmEditTax.h"
#include "backoffice/FrmEditTrans.h"
#include "backoffice/FrmKeyHelp.h"
#include "backoffice/FrmListDialog.h"
#include "backoffice/FrmNewCustomer.h"
#include "backoffice/FrmNewProduct.h"
#include "backoffice/FrmOptions.h"
#include "backoffice/FrmTimeChart.h"
#include "core/FrmLogin.h"
#include "core/FrmProgress.h"
#include "dayend/FrmDayEnd.h"
#include "dayend/FrmResetDayEnd.h"
#include "devices/FrmBAXI.h"
#include "report/FrmReportPreview.h"
#include "sale/FindOrder.h"
#include "sale/FrmEditValue.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"
#include "sale/FrmMain.h"

#include "KeyReach.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace br {
namespace {

// Every window of the till but the sale screen.
std::vector<std::function<std::unique_ptr<Form>()>> tillWindows()
{
    return {
        [] { return std::make_unique<FrmAbout>(); },
        [] { return std::make_unique<FrmDataEdit2>(); },
        [] { return std::make_unique<FrmEditCustomer>(); },
        [] { return std::make_unique<FrmEditProduct>(); },
        [] { return std::make_unique<FrmEditTax>(); },
        [] { return std::make_unique<FrmEditTrans>(); },
        [] { return std::make_unique<FrmKeyHelp>(); },
        [] { return std::make_unique<FrmListDialog>(); },
        [] { return std::make_unique<FrmNewCustomer>(); },
        [] { return std::make_unique<FrmNewProduct>(); },
        [] { return std::make_unique<FrmOptions>(); },
        [] { return std::make_unique<FrmTimeChart>(HourChartKind::Amounts); },
        [] { return std::make_unique<FrmLogin>(); },
        [] { return std::make_unique<FrmProgress>(); },
        [] { return std::make_unique<FrmDayEnd>(); },
        [] { return std::make_unique<FrmResetDayEnd>(); },
        [] { return std::make_unique<FrmBAXI>(); },
        [] { return std::make_unique<FrmReportPreview>(std::vector<QImage>{QImage(10, 10, QImage::Format_RGB32)}); },
        [] { return std::make_unique<FrmFindOrder>(); },
        [] { return std::make_unique<FrmEditValue>("Antall", "Antall:", "1"); },
        [] { return std::make_unique<FrmFindCustomer>(); },
        [] { return std::make_unique<FrmFindProduct>(); },
    };
}

// Every window of the till as it opens: a text box that looks open to typing
// is one the keys reach. (The edit product window shows its prices only:
// locked, they look it.)
TEST(OpenBoxesTest, EveryOpenTextBoxOfTheTillIsATabStop)
{
    test::TillDatabase till;
    resetFrmMain();
    for (const auto &make : tillWindows()) {
        const std::unique_ptr<Form> window = make();
        EXPECT_EQ(test::openBoxesTabPassesBy(*window), QStringList()) << window->name().toStdString();
    }
    EXPECT_EQ(test::openBoxesTabPassesBy(frmMain()), QStringList()) << "frmMain";
    resetFrmMain();
}

// Every access letter of every window's labels and page titles reaches its
// control whichever page is shown, and no letter stands twice in a window.
TEST(OpenBoxesTest, EveryAccessLetterOfTheTillReachesItsControlFromEveryPage)
{
    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts(script);
    resetFrmMain();
    for (const auto &make : tillWindows()) {
        const std::unique_ptr<Form> window = make();
        EXPECT_EQ(test::accessLetterMisses(*window).join(u'\n').toStdString(), "") << window->name().toStdString();
    }
    resetFrmMain();
}

} // namespace
} // namespace br
