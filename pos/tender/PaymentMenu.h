#pragma once

namespace br {

// The payment items of the main window's menu.
void mnuProcCtrlF1_Click();
void mnuProcCtrlF2_Click();
void mnuProcCtrlF3_Click();
void mnuProcCtrlF4_Click();
void mnuProcCtrlF5_Click();
void mnuProcCtrlF6_Click();
void mnuProcCtrlF7_Click();
void mnuProcIOU_Click();
void mnuProcCtrlF10_Click();
void mnuProcCtrlF12_Click();

} // namespace br
