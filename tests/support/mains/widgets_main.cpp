#include <QApplication>
#include <gtest/gtest.h>

#include "../OwnTempFolder.h"
#include "FailOnBoxInsideWrite.h"
#include "FailOnProgramEnd.h"

int main(int argc, char **argv)
{
    // What the tests and their children leave in the temporary folder goes
    // with this process's own folder there.
    const br::test::OwnTempFolder temp(argv[0]);
    // Windows are real but drawn offscreen unless a display is asked for, on
    // a screen the size of the smallest the till is made for (1024x768).
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" BR_TEST_SCREEN);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    failOnBoxInsideWrite();
    failOnProgramEnd();
    return RUN_ALL_TESTS();
}
