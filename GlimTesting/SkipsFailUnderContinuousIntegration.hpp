#pragma once

#include <gtest/gtest.h>

namespace glim::testing {

// Turns each skipped test into a failure that names why it skipped: a CI machine that lacks a
// tool, a kernel feature or a permission must not pass the tests that needed it.
class SkipsFailUnderContinuousIntegration : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& test) override;
};

}  // namespace glim::testing
