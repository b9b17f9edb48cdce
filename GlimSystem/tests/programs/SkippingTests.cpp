// A test executable like every other, with one test that skips for want of a tool and one that
// passes; the shared test main's own tests run it with and without CI=true.
#include <gtest/gtest.h>

TEST(SkippingTest, WantsAToolThisMachineLacks) {
    GTEST_SKIP() << "needs /usr/bin/glim-absent-tool (package glim-absent)";
}

TEST(SkippingTest, Passes) {
    SUCCEED();
}
