#pragma once

namespace br {

class SaleScreen;

// The main window as the screen of the open sale: each field of the sale is
// the window's control of that name, written as typing writes it.
SaleScreen &mainWindowScreen();

} // namespace br
