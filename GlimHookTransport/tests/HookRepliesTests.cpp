/*
 * Checks the exact text that hook decisions turn into, for permission events and for stop events.
 * One table pairs a decision with both expected replies, and two tests walk it: the first through
 * DecisionClient's static functions, the second through SharedHookDialect, so the two cannot drift
 * apart unnoticed. Replies are compared as strings, so a change in key order or spacing fails just
 * as a wrong value does.
 */
#include "GlimHookTransport/Decision/DecisionClient.hpp"
#include "GlimHookTransport/Decision/SharedHookDialect.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GlimSystem/Json/JsonParse.hpp"

namespace glim::hooks {
namespace {

JSONObject object(std::string_view text) {
    return decodeJSONObject(json::parseJson(text));
}

// An empty optional means that no reply is produced at all, which differs from an empty string.
struct ReplyCase {
    HookDecision decision;
    std::optional<std::string> permission;
    std::optional<std::string> stop;
};

// Only a deny with a non-empty message blocks a stop. deny() leaves the message key out, while
// deny("") keeps it as an empty string, yet neither gives a stop reply.
std::vector<ReplyCase> replyCases() {
    JSONObject unencodable;
    // JSON has no infinity, so this input cannot be written faithfully. The expected result is no
    // reply, rather than an allow that silently loses or alters the replacement input.
    unencodable["x"] = JSONValue{nlohmann::json(std::numeric_limits<double>::infinity())};
    return {
        {HookDecision::allow(),
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})",
         std::nullopt},
        {HookDecision::allow(object(R"({"file_path":"/srv/a.txt"})")),
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow","updatedInput":{"file_path":"/srv/a.txt"}}}})",
         std::nullopt},
        {HookDecision::allow(unencodable), std::nullopt, std::nullopt},
        {HookDecision::deny(),
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny"}}})",
         std::nullopt},
        {HookDecision::deny(""),
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":""}}})",
         std::nullopt},
        {HookDecision::deny("Keep going: tests fail in src/app"),
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny","message":"Keep going: tests fail in src/app"}}})",
         R"({"decision":"block","reason":"Keep going: tests fail in src/app"})"},
        {HookDecision::defer(), std::nullopt, std::nullopt},
        {HookDecision::prompt(), std::nullopt, std::nullopt},
    };
}

TEST(HookReplies, StandardPermissionAndStopReplies) {
    for (const auto& c : replyCases()) {
        SCOPED_TRACE(c.permission.value_or("(none)"));
        EXPECT_EQ(DecisionClient::permissionReply(c.decision), c.permission);
        EXPECT_EQ(DecisionClient::stopReply(c.decision), c.stop);
    }
}

TEST(HookReplies, SharedDialectUsesTheStandardRepliesAndPrintsNothingOtherwise) {
    const SharedHookDialect dialect;
    for (const auto& c : replyCases()) {
        // The harness's own event name changes nothing: the reply always names PermissionRequest.
        EXPECT_EQ(dialect.permissionReply(c.decision, "PreToolUse"), c.permission);
        EXPECT_EQ(dialect.stopReply(c.decision, "Stop"), c.stop);
    }
    // The absent name stands for an event that gave none; the answer stays empty for it too.
    for (const std::optional<std::string_view> name :
         {std::optional<std::string_view>(), std::optional<std::string_view>("PermissionRequest"),
          std::optional<std::string_view>("Stop")}) {
        EXPECT_EQ(dialect.noDecisionReply(name), std::nullopt);
        EXPECT_EQ(dialect.unreachableReply(name), std::nullopt);
    }
    EXPECT_EQ(dialect.decisionTimeout(), std::nullopt);

    // The key z stands before a, so that sorting the keys would show up as a difference.
    const auto payload =
        json::parseOrderedJson(R"({"z":1,"hook_event_name":"PermissionRequest","a":{"b":[1,2]}})");
    EXPECT_EQ(dialect.normalizedPayload(payload), payload);
    EXPECT_EQ(dialect.unansweredPermissionPayload(payload), payload);
}

}  // namespace
}  // namespace glim::hooks
