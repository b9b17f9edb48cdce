/*
 * Checks how decoded JSON values compare, how exactly numbers survive being written back, and
 * which texts are accepted as objects. Each text is parsed and then decoded, and toJson with
 * writeJson takes it back again.
 */
#include "GlimHookTransport/Messages/JSONValue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::hooks {
namespace {

JSONValue value(std::string_view text) {
    return decodeJSONValue(json::parseJson(text));
}

TEST(JSONValue, EqualityFollowsKindsNumbersAndCanonicalText) {
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    };
    // Numbers compare by value across notations, never with booleans. 18446744073709551615 equals
    // 1.8446744073709552e19 here although the latter is one more, because both round to the same
    // double. Member order does not matter, array order does.
    const std::vector<Case> cases = {
        {"1", "true", false},
        {"0", "false", false},
        {"null", "false", false},
        {"\"1\"", "1", false},
        {"[]", "{}", false},
        {"null", "null", true},
        {"1", "1.0", true},
        {"-0.0", "0", true},
        {"0.1", "0.10000000000000001", true},
        {"18446744073709551615", "1.8446744073709552e19", true},
        {"2", "3", false},
        // "é" precomposed and as "e" with a combining accent are the same text.
        {"\"caf\\u00e9\"", "\"cafe\\u0301\"", true},
        {"\"caf\\u00e9\"", "\"cafe\"", false},
        {"\"a\"", "\"b\"", false},
        {R"({"\u00e9":1})", R"({"e\u0301":1.0})", true},
        {R"({"\u00e9":1})", R"({"e\u0301":2})", false},
        {R"({"a":1,"b":[true,null]})", R"({"b":[true,null],"a":1})", true},
        {R"({"a":1})", R"({"a":1,"b":2})", false},
        {R"({"a":1})", R"({"b":1})", false},
        {"[1,2]", "[2,1]", false},
        {"[1,2]", "[1,2,3]", false},
        {R"([{"x":"y"}])", R"([{"x":"y"}])", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value(c.left) == value(c.right), c.equal) << c.left << " vs " << c.right;
        // Compares the other way round too, since equality has to be symmetric.
        EXPECT_EQ(value(c.right) == value(c.left), c.equal) << c.right << " vs " << c.left;
    }
}

TEST(JSONValue, KeepsIntegersExactAndWritesThemBack) {
    for (const char* text : {"9007199254740993", "-9223372036854775808", "18446744073709551615", "0.5",
                             R"({"a":[1,-2,3.25,"\/x"],"b":null})"}) {
        const JSONValue decoded = value(text);
        // Compares the inner json values, not the JSONValue objects, whose looser equality could
        // hide a lost digit.
        EXPECT_EQ(json::parseJson(json::writeJson(toJson(decoded))), decoded.json) << text;
    }
    EXPECT_EQ(json::writeJson(toJson(value("9007199254740993"))), "9007199254740993");
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. The two differ
    // only if the integer was kept exactly.
    EXPECT_NE(value("9007199254740993").json, value("9007199254740992").json);
}

TEST(JSONValue, ObjectsKeepNullMembersAndRefuseOtherValues) {
    const JSONObject object = decodeJSONObject(json::parseJson(R"({"workdir":null,"n":1})"));
    ASSERT_EQ(object.size(), 2u);
    // A null member is a member: it counts towards the size and is written back, not dropped.
    EXPECT_TRUE(object.at("workdir").json.is_null());
    EXPECT_EQ(json::writeJson(toJson(object)), R"({"n":1,"workdir":null})");
    for (const char* text : {"[]", "\"x\"", "null", "1"}) {
        EXPECT_THROW(decodeJSONObject(json::parseJson(text)), DecodingError) << text;
    }
}

}  // namespace
}  // namespace glim::hooks
