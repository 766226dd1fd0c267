// brastelpos-setup: prepares a data folder for the till (see SetupTool.cpp).

#include "SetupTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return br::runSetupTool(app.arguments().mid(1));
}
