#include <QCoreApplication>
#include <gtest/gtest.h>

#include "../OwnTempFolder.h"
#include "FailOnBoxInsideWrite.h"
#include "FailOnProgramEnd.h"

int main(int argc, char **argv)
{
    // What the tests and their children leave in the temporary folder goes
    // with this process's own folder there.
    const br::test::OwnTempFolder temp(argv[0]);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    failOnBoxInsideWrite();
    failOnProgramEnd();
    return RUN_ALL_TESTS();
}
