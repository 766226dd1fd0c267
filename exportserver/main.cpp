// The export server: exports the accounting system's products, prices,
// customers and salespeople to the data files the till's import reads.
// Outside the manual mode it runs from a scheduled task: no window system,
// nobody to answer, every message on standard error.

#include "exportserver/FrmServer.h"
#include "exportserverui/FrmServerView.h"
#include "form/CommandLinePrompt.h"
#include "prompt/Hourglass.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "ui/QtTexts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The executable's folder, before any application object exists.
QString programFolder(const char *argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString path = self.exists() ? self.canonicalFilePath() : QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
    return QFileInfo(path).absolutePath();
}

} // namespace

int main(int argc, char **argv)
{
    const QString folder = programFolder(argv[0]);
    if (!br::exportServerIsManual(folder)) {
        QCoreApplication app(argc, argv);
        br::CommandLinePrompt prompt(QStringLiteral("BRPServer"));
        br::setPrompt(&prompt);
        br::FrmServer form(folder);
        form.Load(); // exports and ends the program
        return 1;
    }

    QApplication app(argc, argv);
    br::installQtTexts();
    br::QtOperatorPrompt prompt;
    br::setPrompt(&prompt);
    br::Hourglass::setHandler([](bool shown) {
        if (shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    br::registerServerViews(prompt);
    br::FrmServer form(folder);
    // The program lives as long as its window.
    form.addWindowListener([](br::Form::WindowChange change) {
        if (change == br::Form::WindowChange::Unloaded)
            QCoreApplication::exit(0);
    });
    form.Show();
    if (QWidget *view = prompt.viewOf(form))
        br::FormView::setMainWindow(view);
    return app.exec();
}
