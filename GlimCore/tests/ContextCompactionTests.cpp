/*
 * A table of optional texts runs through compactionTrigger, and a failing row prints its text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Model/ContextCompaction.hpp"

namespace glim {
namespace {

TEST(ContextCompaction, TriggerWordsAreComparedInLowerCase) {
    struct Case {
        std::optional<std::string> text;
        ContextCompactionTrigger trigger;
    };
    using T = ContextCompactionTrigger;
    // Words outside the known set keep their lowered text, so "Threshold" gives
    // Unknown{"threshold"}. A missing text and an empty one both give Unknown with an empty
    // string.
    const std::vector<Case> cases = {
        {"manual", {T::Manual{}}},
        {"MANUAL", {T::Manual{}}},
        {"auto", {T::Automatic{}}},
        {"Automatic", {T::Automatic{}}},
        {"Threshold", {T::Unknown{"threshold"}}},
        {"overflow", {T::Unknown{"overflow"}}},
        {"", {T::Unknown{""}}},
        {std::nullopt, {T::Unknown{""}}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(compactionTrigger(row.text), row.trigger) << row.text.value_or("(none)");
    }
}

}  // namespace
}  // namespace glim
