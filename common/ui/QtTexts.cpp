#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QTranslator>

namespace br {

bool installQtTexts()
{
    // Debian's Qt translations hold Nynorsk only, so the programs carry
    // their own Bokmål translation of the Qt texts they show.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/translations/qtbase_nb.qm")) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace br
