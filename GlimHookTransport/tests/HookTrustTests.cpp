/*
 * Checks how hook trust states and trust guides compare for equality. Each test runs a table of
 * pairs and prints the label of a pair that goes wrong. A state must match in kind and in text,
 * and a guide in its summary, its routes and their steps, in order. Text counts as the same when
 * it is canonically equivalent Unicode, so both tests use the two spellings below.
 */
#include "GlimHookTransport/Setup/HookTrust.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::hooks {
namespace {

using Route = HookTrustGuide::Route;

// "é" written precomposed and as e with a combining acute accent.
const std::string composed = "Review the hooks in Caf\xc3\xa9.";
// In bytes the two differ: c3 a9 is one code point, while e followed by cc 81 is two. A plain
// std::string comparison would call them unequal.
const std::string decomposed = "Review the hooks in Cafe\xcc\x81.";

TEST(HookTrust, StatesAreEqualInCaseAndCanonicallyEquivalentText) {
    struct Case {
        const char* label;
        HookTrustState left;
        HookTrustState right;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"same case and text", HookTrustRecorded{"All hooks trusted."},
         HookTrustRecorded{"All hooks trusted."}, true},
        {"other case, same text", HookTrustRecorded{"Trust"}, HookTrustReviewRequired{"Trust"}, false},
        {"review and unknown", HookTrustReviewRequired{"Trust"}, HookTrustUnknown{"Trust"}, false},
        {"other text", HookTrustUnknown{"No handlers found."}, HookTrustUnknown{"No handlers found"}, false},
        {"canonically equivalent text", HookTrustReviewRequired{composed},
         HookTrustReviewRequired{decomposed}, true},
        {"letter case differs", HookTrustRecorded{"trust"}, HookTrustRecorded{"Trust"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.left == c.right, c.equal) << c.label;
    EXPECT_EQ(text(HookTrustReviewRequired{"Open the harness."}), "Open the harness.");
    // No trust state is an empty optional, which is different from HookTrustUnknown, a state that
    // still carries text.
    EXPECT_EQ(noHookTrust(), std::nullopt);
}

TEST(HookTrust, GuidesCompareSummariesAndRoutesInOrder) {
    const Route app{"In the app", {"Open Settings.", "Choose Hooks.", "Trust each hook."}};
    const Route terminal{"In the terminal", {"Run /hooks.", "Approve."}};
    // The base of the table. Each unequal case departs from it in one respect, so the label of a
    // failure tells which part the comparison missed.
    const HookTrustGuide guide{"Trust the hooks once after setup.", {app, terminal}};

    struct Case {
        const char* label;
        HookTrustGuide other;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"the same guide", {"Trust the hooks once after setup.", {app, terminal}}, true},
        {"routes in another order", {"Trust the hooks once after setup.", {terminal, app}}, false},
        {"a route with one step more",
         {"Trust the hooks once after setup.",
          {app, Route{"In the terminal", {"Run /hooks.", "Approve.", "Exit."}}}},
         false},
        {"a route with another title",
         {"Trust the hooks once after setup.", {app, Route{"In a terminal", terminal.steps}}},
         false},
        {"steps in another order",
         {"Trust the hooks once after setup.", {app, Route{"In the terminal", {"Approve.", "Run /hooks."}}}},
         false},
        {"a route fewer", {"Trust the hooks once after setup.", {app}}, false},
        {"another summary", {"Trust the hooks.", {app, terminal}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(guide == c.other, c.equal) << c.label;

    // The forms are crossed in the summary, the title and the step, so a byte comparison in any
    // one of the three would fail here.
    EXPECT_EQ((HookTrustGuide{composed, {Route{composed, {decomposed}}}}),
              (HookTrustGuide{decomposed, {Route{decomposed, {composed}}}}));
}

}  // namespace
}  // namespace glim::hooks
