#include "backoffice/FrmAbout.h"

#include "ScriptedPrompt.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// No registry here: the about box's System Info button always tells that
// the program is not available.
TEST(FrmAbout, SystemInfoIsUnavailable)
{
    ScriptedPrompt script;
    ScopedPrompt scoped(script);
    FrmAbout about;
    about.Load();
    script.expectMessage("System Information Is Unavailable At This Time", MsgResult::OK)
        .withButtons(MsgButtons::OK)
        .withIcon(MsgIcon::None)
        .withTitle("BrastelPOS");
    about.cmdSysInfo.press();
    EXPECT_FALSE(about.isUnloaded());
    script.verify();
}

} // namespace
} // namespace br
