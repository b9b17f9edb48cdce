#pragma once

#include "Tinyquarter/Tasks/MainTask.hpp"

#include <gtest/gtest.h>

namespace glim::app::testing {

// The shell's workers are joined once, after the program's last test, as `main` joins them before
// it returns: work a test left running (one that failed before its work was done) must not read
// the function statics and the application that the exit handlers destroy. Joined, they take no
// more work.
class JoinedWorkers final : public ::testing::Environment {
    void TearDown() override { finishWorkers(); }
};
inline ::testing::Environment* const joinedWorkers = ::testing::AddGlobalTestEnvironment(new JoinedWorkers);

}  // namespace glim::app::testing
