/*
 * Checks whole numbers turned into text, with and without a blank in the sign's place, and
 * rounding to two decimals.
 */
#include "sap/SapNumbers.h"

#include <gtest/gtest.h>

namespace br {
namespace {

TEST(SapNumbers, TheTwoFormsAndTheRounding)
{
    EXPECT_EQ(plainDigits(123), "123");
    EXPECT_EQ(plainDigits(-5002), "-5002");
    EXPECT_EQ(signPosition(123), " 123");
    EXPECT_EQ(signPosition(0), " 0");
    EXPECT_EQ(signPosition(-5002), "-5002");
    EXPECT_DOUBLE_EQ(roundedTwoDecimals(100.0 / 3), 33.33);
    EXPECT_DOUBLE_EQ(roundedTwoDecimals(-2.005), -2.0); // the binary value lies below the half
    // 0.125 is exact in binary, so this true half must go up, not to the even 0.12.
    EXPECT_DOUBLE_EQ(roundedTwoDecimals(0.125), 0.13);
}

} // namespace
} // namespace br
