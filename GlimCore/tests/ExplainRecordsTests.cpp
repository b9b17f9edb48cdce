/*
 * Checks that each finding kind converts to its text and back, and that near misses are refused.
 */
#include "GlimCore/Explain/ScriptExplanation.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

TEST(ScriptExplanation, FindingKindsMatchTheirExactTexts) {
    using Kind = ScriptExplanation::Finding::Kind;
    const std::pair<Kind, std::string_view> cases[] = {
        {Kind::deletes, "deletes"}, {Kind::network, "network"}, {Kind::writes, "writes"},
        {Kind::runs, "runs"},       {Kind::reads, "reads"},
    };
    for (const auto& [kind, text] : cases) {
        EXPECT_EQ(toString(kind), text);
        EXPECT_EQ(parseScriptFindingKind(text), kind);
    }
    // Matching is exact: neither a capital letter nor a missing final s is forgiven, and the
    // answer is nullopt, not a default kind.
    EXPECT_EQ(parseScriptFindingKind("Deletes"), std::nullopt);
    EXPECT_EQ(parseScriptFindingKind("read"), std::nullopt);
}

}  // namespace
}  // namespace glim
