#pragma once

#include "prompt/OpenWrite.h"

#include <gtest/gtest.h>

// Every test of the suite fails when a box or modal window waits for the
// operator while one of the program's connections holds a write
// transaction, whichever prompt shows it.
inline void failOnBoxInsideWrite()
{
    br::setBoxInsideWriteReaction([](const QString &box, const QString &holder) {
        ADD_FAILURE() << "A " << box.toStdString() << " waits while a write transaction is open on "
                      << holder.toStdString();
    });
}
