/*
 * Runs tests that need a QGuiApplication, failing any whose box waits inside a write transaction.
 */
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "FailOnBoxInsideWrite.h"

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    failOnBoxInsideWrite();
    return RUN_ALL_TESTS();
}
