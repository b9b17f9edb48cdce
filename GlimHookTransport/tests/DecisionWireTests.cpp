/*
 * Pins the one-line JSON form of a hook decision, comparing text, wire value and decision with one
 * another. Tables of cases drive most of it: a known decision must survive the trip in both
 * directions, an unknown behavior must read as defer, and text that is no wire object must throw.
 */
#include "GlimHookTransport/Decision/DecisionWire.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"

namespace glim::hooks {
namespace {

JSONObject object(std::string_view text) {
    return decodeJSONObject(json::parseJson(text));
}

TEST(DecisionWire, EncodesEachDecisionAndReadsItBack) {
    struct Case {
        HookDecision decision;
        const char* line;
    };
    const std::vector<Case> cases = {
        {HookDecision::allow(), R"({"behavior":"allow"})"},
        {HookDecision::allow(object(R"({"file_path":"/tmp/a/b","n":3})")),
         R"({"behavior":"allow","updatedInput":{"file_path":"/tmp/a/b","n":3}})"},
        // Present but empty still counts as an updated input.
        {HookDecision::allow(JSONObject{}), R"({"behavior":"allow","updatedInput":{}})"},
        {HookDecision::deny(), R"({"behavior":"deny"})"},
        {HookDecision::deny("Not in /etc"), R"({"behavior":"deny","message":"Not in /etc"})"},
        {HookDecision::deny(""), R"({"behavior":"deny","message":""})"},
        {HookDecision::defer(), R"({"behavior":"defer"})"},
        {HookDecision::prompt(), R"({"behavior":"prompt"})"},
    };
    // The text is compared byte for byte, so member order counts, and an absent message must leave
    // no member while an empty one must.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const DecisionWire wire = DecisionWire::from(c.decision);
        EXPECT_EQ(encodeDecisionWire(wire), c.line);
        EXPECT_EQ(parseDecisionWire(c.line), wire);
        EXPECT_EQ(wire.decision(), c.decision);
    }
}

TEST(DecisionWire, ReadsBehaviorsExactlyAndNullsAsAbsent) {
    struct Case {
        const char* line;
        HookDecision decision;
    };
    // An unknown behavior is no error: "Allow" differs from "allow" only in case, yet it becomes
    // defer and so grants nothing.
    const std::vector<Case> cases = {
        {R"({"behavior":"Allow"})", HookDecision::defer()},
        {R"({"behavior":"block"})", HookDecision::defer()},
        {R"({"behavior":""})", HookDecision::defer()},
        {R"({"behavior":"deny","message":null,"updatedInput":null})", HookDecision::deny()},
        // Members that do not belong to the behavior are ignored by the conversion.
        {R"({"behavior":"deny","updatedInput":{"a":1}})", HookDecision::deny()},
        {R"({"behavior":"allow","message":"ignored","other":true})", HookDecision::allow()},
        {R"({"behavior":"allow","updatedInput":{"nothing":null}})",
         HookDecision::allow(object(R"({"nothing":null})"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseDecisionWire(c.line).decision(), c.decision);
    }
}

TEST(DecisionWire, RefusesWhatIsNotAWireObject) {
    // A missing, null or non-string behavior throws, unlike an unknown string. The last case
    // starts with a valid object, so the whole line must be one value.
    for (const char* line :
         {"", "not json", "[]", "{}", R"({"behavior":null})", R"({"behavior":1})",
          R"({"behavior":"deny","message":7})", R"({"behavior":"allow","updatedInput":[]})",
          R"({"behavior":"allow"} trailing)"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(parseDecisionWire(line), DecodingError);
    }
}

TEST(DecisionWire, AnInputJSONCannotSpellFailsToEncode) {
    JSONObject input;
    // JSON has no spelling for NaN, and nlohmann's own dump would write null by default. An
    // exception is wanted here, not a silently changed input.
    input["x"] = JSONValue{nlohmann::json(std::numeric_limits<double>::quiet_NaN())};
    EXPECT_THROW(encodeDecisionWire(DecisionWire::from(HookDecision::allow(input))), Error);
}

}  // namespace
}  // namespace glim::hooks
