#pragma once

namespace br {

// Qt's own texts (the text fields' context menus, the standard dialog
// buttons, the scroll bars' menus ...) in Norwegian Bokmål: the programs'
// translation of them, built in, installed on the running application.
// Called once in each program's main, after its application object is made.
// False when the translation could not be read (the texts stay English).
bool installQtTexts();

} // namespace br
