#include "GlimTesting/ContinuousIntegration.hpp"
#include "GlimTesting/SkipsFailUnderContinuousIntegration.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (glim::testing::inContinuousIntegration()) {
        // Appended after the result printer, so it sees each test's end first: the printer then
        // reports the failure it added.
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new glim::testing::SkipsFailUnderContinuousIntegration);
    }
    return RUN_ALL_TESTS();
}
