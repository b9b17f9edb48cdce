/*
 * Fixes the text of the handoff prompt and checks that the policy consults its callback for each
 * request.
 */
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace glim {
namespace {

TEST(CompletionHandoff, PromptIsTheFixedFiveLineText) {
    const std::string_view prompt = CompletionHandoff::prompt;
    // Size, line count, first sentence and last line pin the wording, so an edit to the prompt has
    // to update these numbers. Four line breaks make five lines, with none after the last.
    EXPECT_EQ(prompt.size(), 368u);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 4);
    EXPECT_NE(prompt.back(), '\n');
    EXPECT_TRUE(prompt.starts_with("Prepare a concise handoff for the returning owner."));
    EXPECT_TRUE(prompt.ends_with("\nUnresolved: anything left open or needing a decision, or \"nothing\"."));
}

TEST(CompletionHandoff, PolicyAnswersForTheMomentOfEachCall) {
    std::atomic<bool> away = true;
    // The flag is captured by reference and must outlive the policy.
    const CompletionHandoffPolicy policy([&away](const SessionID&) -> std::optional<std::string> {
        if (!away) return std::nullopt;
        return std::string(CompletionHandoff::prompt);
    });
    EXPECT_EQ(policy.promptForSettlement({{"codex"}, "a"}), std::string(CompletionHandoff::prompt));
    EXPECT_EQ(policy.promptForSettlement({{"pi"}, "b"}), std::string(CompletionHandoff::prompt));
    away = false;
    // The same session got the prompt a moment ago, so an answer kept from the earlier call would
    // fail here.
    EXPECT_EQ(policy.promptForSettlement({{"codex"}, "a"}), std::nullopt);
}

}  // namespace
}  // namespace glim
