/*
 * Checks the JSON5 reader from three sides: one text that uses the language's features together, a
 * table of broken texts with their exact messages, and the limits on depth and size. The messages
 * matter beyond this reader, because the manifest loader passes them on as the detail of a
 * malformed manifest.
 */
#include "GlimArt/Json5/Json5Reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace glim::art {
namespace {

TEST(Json5, AcceptsTheWholeLanguage) {
    // A raw string, so the backslashes reach the reader untouched and it has to resolve the
    // escapes and the line continuation itself.
    const std::string text = R"(// a comment
{
  unquoted: 'single \'quoted\'',
  "double": "line\
 joined",
  $dollar_1: [1, 2, 3,],
  hex: 0xFF, negativeHex: -0x10, plus: +1, lead: .5, trail: 5., exp: 1e3,
  big: 18446744073709551615, small: -9223372036854775808, huge: 18446744073709551616,
  inf: Infinity, ninf: -Infinity, nan: NaN,
  /* block */ escapes: "\x41\u00e9\ud83d\ude00\0\v",
  repeated: 1, repeated: 2,
  ü: true, nothing: null,
}
)";
    const nlohmann::json value = parseJson5(text);
    EXPECT_EQ(value["unquoted"], "single 'quoted'");
    EXPECT_EQ(value["double"], "line joined");
    EXPECT_EQ(value["$dollar_1"], nlohmann::json::array({1, 2, 3}));
    EXPECT_EQ(value["hex"], 255);
    EXPECT_EQ(value["negativeHex"], -16);
    EXPECT_EQ(value["plus"], 1);
    EXPECT_EQ(value["lead"], 0.5);
    EXPECT_EQ(value["trail"], 5.0);
    // A trailing point makes the number a float even though its value is whole.
    EXPECT_TRUE(value["trail"].is_number_float());
    EXPECT_EQ(value["exp"], 1000.0);
    // Integers stay exact up to the largest unsigned and down to the smallest signed 64-bit value.
    // \"huge\" is one above that maximum and becomes a float instead of wrapping round or failing.
    EXPECT_EQ(value["big"].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(value["small"].get<std::int64_t>(), INT64_MIN);
    EXPECT_TRUE(value["huge"].is_number_float());
    EXPECT_TRUE(std::isinf(value["inf"].get<double>()));
    EXPECT_LT(value["ninf"].get<double>(), 0);
    EXPECT_TRUE(std::isnan(value["nan"].get<double>()));
    EXPECT_EQ(value["escapes"], std::string("A\xC3\xA9\xF0\x9F\x98\x80") + std::string(1, '\0') + "\v");
    // The last of two equal keys wins.
    EXPECT_EQ(value["repeated"], 2);
    EXPECT_EQ(value["\xC3\xBC"], true);
    EXPECT_TRUE(value["nothing"].is_null());
}

TEST(Json5, RefusesWithLineAndColumn) {
    // Columns start at 1 and count characters, not bytes: in the last case é takes two bytes, yet
    // the question mark is at column 7. An unclosed string is reported where the text ends, an
    // unclosed comment where it begins.
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1, column 1: expected a value, found the end of the text"},
        {"{a: 1,\n  b 2}", "line 2, column 5: expected ':' after a key, found '2'"},
        {"[1 2]", "line 1, column 4: expected ',' or ']', found '2'"},
        {"[1,,]", "line 1, column 4: unexpected ','"},
        {"{'a': 1} x", "line 1, column 10: unexpected 'x' after the value"},
        {"'open", "line 1, column 6: a string is not closed"},
        {"\"a\nb\"", "line 1, column 3: a string runs into a line break"},
        {"/* open", "line 1, column 1: a comment is not closed"},
        {"01", "line 1, column 1: a number cannot start with 0"},
        {"1e", "line 1, column 3: expected a digit in the exponent"},
        {"0x", "line 1, column 3: expected a hexadecimal digit after 0x"},
        {"truth", "line 1, column 1: unexpected word \"truth\""},
        {"\"\\1\"", "line 1, column 3: decimal escapes other than \\0 are not allowed"},
        {"\xFF", "line 1, column 1: the text is not valid UTF-8"},
        {"[\"é\", ?]", "line 1, column 7: unexpected '?'"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parseJson5(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Json5Error& error) {
            EXPECT_EQ(error.description(), message) << text;
        }
    }
}

TEST(Json5, RefusesDeepNestingAndHugeTexts) {
    // Must end in an exception, not in an exhausted call stack.
    const std::string deep(100'000, '[');
    EXPECT_THROW(parseJson5(deep), Json5Error);
    // Exactly the permitted depth is accepted, and one more pair of brackets is refused.
    std::string limit = std::string(json5MaximumDepth, '[') + std::string(json5MaximumDepth, ']');
    EXPECT_NO_THROW(parseJson5(limit));
    EXPECT_THROW(parseJson5("[" + limit + "]"), Json5Error);
    // The two quotes bring the text two bytes past the limit.
    const std::string huge = "\"" + std::string(json5MaximumBytes, 'a') + "\"";
    EXPECT_THROW(parseJson5(huge), Json5Error);
}

}  // namespace
}  // namespace glim::art
