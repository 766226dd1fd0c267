#include "GlobalState.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    br::gs().ProgramFolder = QCoreApplication::applicationDirPath();
    return 0;
}
