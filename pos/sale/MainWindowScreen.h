#pragma once

namespace br {

class FrmMain;
class SaleScreen;

// The main window as the screen of the open sale: each field of the sale is
// the window's control of that name, written as typing writes it.
SaleScreen &mainWindowScreen();

// A new main window shows the open sale and hands back to it what the
// operator types in the sale's fields.
void showOpenSale(FrmMain &window);

} // namespace br
