/*
 * Sets up the progress window with its label in bold 12-point type.
 */
#include "core/FrmProgress.h"

namespace br {

FrmProgress::FrmProgress() : Form(QStringLiteral("frmProgress"), QString::fromUtf8("Arbeid pågår..."))
{
    Label1.setFontName(QStringLiteral("MS Sans Serif"));
    Label1.setFontSize(12);
    Label1.setFontBold(true);
    connectHandlers();
}

} // namespace br
