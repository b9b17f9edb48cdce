#include <gtest/gtest.h>

#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"

namespace glim::codex {
namespace {

TEST(RolloutRecordTests, PlaceholderDecodes) {
    EXPECT_TRUE(RolloutRecord::decode(R"({"type":"x"})"));
}

}  // namespace
}  // namespace glim::codex
