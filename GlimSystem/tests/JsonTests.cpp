/*
 * Pins the exact text the JSON writer produces and the exact errors the parsers and typed readers
 * raise. Most tests loop over a local table of inputs and expected results, and errors are
 * compared by their full wording, so rewording a message breaks them. The records namespace adds
 * two structs whose toJson and fromJson call encode, required and optional, and encode and decode
 * find those functions by argument lookup. The last test therefore runs the whole path from struct
 * to text and back, and checks how an error names its place in nested data. The tests share no
 * mutable state: the sample document is built afresh on each call.
 */
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace glim::json {
namespace {

using nlohmann::ordered_json;

// The keys go in as zeta, alpha, Empty, none, which differs from their sorted order Empty, alpha,
// none, zeta, so a test can tell kept order from sorted order. The capital E sorts first because
// its byte value is below that of the small letters. An empty object, an empty array and a path
// with slashes cover the writer's special cases.
ordered_json sampleDocument() {
    ordered_json document = ordered_json::object();
    document["zeta"] = 1;
    document["alpha"] = ordered_json::object();
    document["alpha"]["path"] = "/tmp/a";
    // nlohmann turns a braced list into an array unless every element is itself a two-element list
    // starting with a string; plain numbers therefore give [1,2].
    document["alpha"]["list"] = {1, 2};
    document["Empty"] = ordered_json::object();
    document["none"] = ordered_json::array();
    return document;
}

// With no style given, the writer keeps insertion order, puts everything on one line and escapes
// slashes; each later call changes one or two of those choices.
TEST(JsonWrite, KeyOrderAndLayout) {
    const ordered_json document = sampleDocument();
    EXPECT_EQ(writeJson(document),
              R"({"zeta":1,"alpha":{"path":"\/tmp\/a","list":[1,2]},"Empty":{},"none":[]})");
    EXPECT_EQ(writeJson(document, {.keyOrder = KeyOrder::sorted}),
              R"({"Empty":{},"alpha":{"list":[1,2],"path":"\/tmp\/a"},"none":[],"zeta":1})");
    // Pretty layout indents two spaces per level and puts a space on both sides of the colon.
    // Empty containers stay closed on one line, as Empty and none show.
    EXPECT_EQ(writeJson(document, {.keyOrder = KeyOrder::sorted, .layout = Layout::pretty}),
              "{\n"
              "  \"Empty\" : {},\n"
              "  \"alpha\" : {\n"
              "    \"list\" : [\n"
              "      1,\n"
              "      2\n"
              "    ],\n"
              "    \"path\" : \"\\/tmp\\/a\"\n"
              "  },\n"
              "  \"none\" : [],\n"
              "  \"zeta\" : 1\n"
              "}");
    EXPECT_EQ(writeJson(document, {.slashes = Slashes::plain}),
              R"({"zeta":1,"alpha":{"path":"/tmp/a","list":[1,2]},"Empty":{},"none":[]})");
    // The plain nlohmann::json type stores members in a sorted map, so the order b, a is already
    // lost after parsing and keeping the order still writes a first.
    EXPECT_EQ(writeJson(nlohmann::json::parse(R"({"b":1,"a":2})")), R"({"a":2,"b":1})");
    EXPECT_EQ(writeJson(ordered_json::object(), {.layout = Layout::pretty}), "{}");
    EXPECT_EQ(writeJson(ordered_json(nullptr)), "null");
}

// A part written at its depth reads exactly as it does inside the whole document.
TEST(JsonWrite, APartWrittenAtItsDepth) {
    const JsonStyle pretty{.keyOrder = KeyOrder::sorted, .layout = Layout::pretty};
    const std::string whole = writeJson(sampleDocument(), pretty);
    // The third argument is the depth at which the part sits. At depth 1 the members are indented
    // by (1 + 1) * 2 = 4 spaces and the closing brace by 1 * 2 = 2. The opening brace gets no
    // indentation, because in the whole document it follows its key on the same line.
    EXPECT_EQ(writeJson(sampleDocument()["alpha"], pretty, 1),
              "{\n"
              "    \"list\" : [\n"
              "      1,\n"
              "      2\n"
              "    ],\n"
              "    \"path\" : \"\\/tmp\\/a\"\n"
              "  }");
    EXPECT_NE(whole.find(writeJson(sampleDocument()["alpha"], pretty, 1)), std::string::npos);
    EXPECT_EQ(writeJson(sampleDocument()["alpha"]["list"], pretty, 2), "[\n      1,\n      2\n    ]");
    EXPECT_EQ(writeJson(sampleDocument()["none"], pretty, 1), "[]");
    // Compact text has no indentation, so a depth of 3 must change nothing.
    EXPECT_EQ(writeJson(sampleDocument(), {.keyOrder = KeyOrder::sorted}, 3),
              writeJson(sampleDocument(), {.keyOrder = KeyOrder::sorted}));
}

// Keys are ordered by unsigned byte value, not by number or by locale. So a10 precedes a9, since
// the character 1 is below 9, and the key starting with byte C3 comes last. Comparing bytes as
// signed values would move that key to the front.
TEST(JsonWrite, SortsKeysByUtf8Bytes) {
    ordered_json document = ordered_json::object();
    for (const char* key : {"\xC3\xA9", "b", "B", "a10", "a9", ""}) document[key] = true;
    EXPECT_EQ(writeJson(document, {.keyOrder = KeyOrder::sorted}),
              "{\"\":true,\"B\":true,\"a10\":true,\"a9\":true,\"b\":true,\"\xC3\xA9\":true}");
}

TEST(JsonWrite, EscapesStringsAndReplacesIllFormedUtf8) {
    struct Case {
        std::string text;
        std::string written;
    };
    // The control character case passes a length of 4, because building a string from a bare
    // literal would stop at its leading NUL. Ill-formed input is replaced per longest valid
    // prefix: E2 82 could begin a character, so the pair becomes one U+FFFD and the z after it
    // survives. C0 can begin none, and A0 may not follow ED, so in those cases every byte is
    // replaced by itself. The byte 7F passes through unescaped.
    const Case cases[] = {
        {"quote \" backslash \\", R"("quote \" backslash \\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
        {"\x7f caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"\x7f caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"a\xFFz", "\"a\xEF\xBF\xBDz\""},                              // never a lead byte
        {"a\xC3", "\"a\xEF\xBF\xBD\""},                                // truncated at the end
        {"\xE2\x82z", "\"\xEF\xBF\xBDz\""},                            // truncated prefix is one U+FFFD
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
        {"\x80", "\"\xEF\xBF\xBD\""},                                                  // lone continuation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(writeJson(ordered_json(c.text)), c.written) << c.written;
        // The same text is used again as a key, since keys must get the same escaping and repair
        // as string values.
        ordered_json object = ordered_json::object();
        object[c.text] = 0;
        EXPECT_EQ(writeJson(object), "{" + c.written + ":0}") << c.written;
    }
}

TEST(JsonWrite, Numbers) {
    struct Case {
        ordered_json value;
        const char* written;
    };
    // A double with a whole value loses its fraction, so 3.0 is written as 3, but minus zero keeps
    // its sign. Large whole doubles are spelled in plain digits up to 9007199254740992, which is 2
    // to the power 53; the next larger case switches to an exponent. Other doubles use the fewest
    // digits that read back to the same value, and both 64-bit integer limits are written exactly.
    const Case cases[] = {
        {3.0, "3"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1e300, "1e+300"},
        {-0.0, "-0"},
        {0.0, "0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {123456.789, "123456.789"},
        {9007199254740992.0, "9007199254740992"},
        {18014398509481984.0, "1.8014398509481984e+16"},
        {1234567890123456.5, "1.2345678901234565e+15"},
        {5e-324, "5e-324"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {-7, "-7"},
    };
    for (const auto& c : cases) {
        const std::string written = writeJson(c.value);
        EXPECT_EQ(written, c.written);
        // Written text must read back to the same double, even where it looks like an integer, as
        // 3 does. Minus zero and zero compare equal here, so the sign is checked by the text
        // comparison above.
        if (c.value.is_number_float()) {
            EXPECT_EQ(decode<double>(parseJson(written)), c.value.get<double>()) << written;
        }
    }
    // JSON has no spelling for infinity or NaN, so writing must fail instead of producing text no
    // parser accepts. The bad number sits inside an array to show that nested values are checked
    // too.
    for (const double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        try {
            writeJson(ordered_json::array({1, bad}));
            ADD_FAILURE() << "wrote " << bad;
        } catch (const Error& error) {
            EXPECT_EQ(error.description(), "Cannot write a non-finite number as JSON.");
        }
    }
}

TEST(JsonParse, RefusesWhatIsNotJson) {
    // One bracket more than the limit must be refused, while the document named deepest below uses
    // exactly the limit and must parse. Both are built from the constant, so they follow it if it
    // changes.
    const std::string tooDeep =
        std::string(maximumNestingDepth + 1, '[') + std::string(maximumNestingDepth + 1, ']');
    // The library alone stops at a NUL as if the text ended there.
    const std::string nulThenJunk = std::string(R"({"a":1})") + '\0' + "junk";
    // The NUL is appended as a single character, because inside a literal it would end the text
    // handed to std::string.
    const std::string nulInString = std::string(R"({"a":")") + '\0' + R"("})";
    // Two inputs are easy to misread: 1e400 is well-formed JSON but overflows a double, and the
    // lone FF byte is refused here although the writer would replace it with U+FFFD.
    for (const std::string& text : std::vector<std::string>{
             "", "{", "[1,]", "{\"a\":1}x", "\"\xFF\"", "1e400", "nul", tooDeep, nulThenJunk, nulInString}) {
        // Both parsers must refuse each text with the same kind and wording. They return different
        // types, so each call is wrapped in a function that drops the result.
        for (const auto& parse : {std::function<void()>([&] { parseJson(text); }),
                                  std::function<void()>([&] { parseOrderedJson(text); })}) {
            try {
                parse();
                ADD_FAILURE() << "parsed " << text.substr(0, 20);
            } catch (const DecodingError& error) {
                EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
                EXPECT_EQ(error.description(), "The given data was not valid JSON.");
            }
        }
    }
    const std::string deepest = std::string(maximumNestingDepth, '[') + std::string(maximumNestingDepth, ']');
    EXPECT_TRUE(parseJson(deepest).is_array());
    // Brackets inside a string are plain text, and an escaped quote does not end the string, so
    // the array has two elements.
    EXPECT_EQ(parseJson(R"(["[[[", "\"{{"])").size(), 2u);
    EXPECT_EQ(writeJson(parseOrderedJson(R"({"b":1,"a":[]})")), R"({"b":1,"a":[]})");
}

// Lines of logs and transcripts: only an object is a record; whatever else a line holds is
// passed over, a line ending of another system included.
TEST(JsonObject, OnlyAnObjectIsARecord) {
    struct Case {
        std::string text;
        std::optional<nlohmann::json> object;
    };
    // Spaces, tabs and carriage returns around the object are JSON whitespace and are accepted.
    // Anything else after the object, such as a second object or a NUL, makes the whole line no
    // record.
    const std::vector<Case> cases = {
        {R"({"type":"turn","n":2})", nlohmann::json{{"type", "turn"}, {"n", 2}}},
        {"{\"a\":1}\r", nlohmann::json{{"a", 1}}},
        {" {}\t", nlohmann::json::object()},
        {R"([{"a":1}])", std::nullopt},
        {"7", std::nullopt},
        {R"("text")", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
        {R"({"a":)", std::nullopt},
        {R"({"a":1} {"b":2})", std::nullopt},
        {R"({"a":1}x)", std::nullopt},
        {std::string(R"({"a":1})") + '\0' + "junk", std::nullopt},
    };
    // A line that fails to parse gives an empty optional, just like a valid value of another type;
    // an exception escaping here would fail the test.
    for (const Case& c : cases) EXPECT_EQ(objectFrom(c.text), c.object) << c.text;
}

// Documents passed on or rewritten keep each number as it was written; the ordinary reading
// still turns them into doubles, so the program's own stored forms are unchanged.
TEST(JsonParse, NumbersAsWrittenComeBackByteForByte) {
    // Most of these numbers would change if they passed through a double: 1.0 and 0.10 would lose
    // their zeros, and the 30-digit integer is too large for 64 bits and would be rounded.
    const std::string text =
        R"({"one":1.0,"huge":123456789012345678901234567890,"tiny":-2.50E-3,"plain":[7,-0.5,1e+2],)"
        R"("exact":18446744073709551615,"nested":{"x":0.10}})";
    const ordered_json kept = parseOrderedJson(text, Numbers::asWritten);
    EXPECT_EQ(writeJson(kept), text);
    const std::string pretty = writeJson(parseOrderedJson(R"({"b":1.0,"a":[2.50]})", Numbers::asWritten),
                                         JsonStyle{.keyOrder = KeyOrder::sorted, .layout = Layout::pretty});
    // This compares values, and nlohmann counts 1.0 and 1 as equal, so it cannot show whether the
    // spelling survived. The two searches that follow check that.
    EXPECT_EQ(parseJson(pretty), parseJson(R"({"a":[2.5],"b":1})"));
    EXPECT_NE(pretty.find(R"("b" : 1.0)"), std::string::npos) << pretty;
    EXPECT_NE(pretty.find("2.50"), std::string::npos) << pretty;
    // The default reading of the same text shows the difference: 1.0 becomes 1, 1e+2 becomes 100
    // and the 30-digit integer is rounded, while 18446744073709551615 still fits an unsigned
    // 64-bit integer and stays exact.
    EXPECT_EQ(writeJson(parseOrderedJson(text)),
              R"({"one":1,"huge":1.2345678901234568e+29,"tiny":-0.0025,"plain":[7,-0.5,100],)"
              R"("exact":18446744073709551615,"nested":{"x":0.1}})");
    EXPECT_TRUE(kept.at("plain").at(0).is_number_integer()) << "integers are read as ever";
}

// An object long past the members a scan serves, whose keys come back: some now and then while
// it grows, then every one of them, so that a key the index lost anywhere would be added again.
std::string largeObjectWithRepeats() {
    std::string text = "{";
    for (int index = 0; index < 300; ++index) {
        text += "\"k" + std::to_string(index) + "\":" + std::to_string(index) + ",";
        // True at 36, 73, 110 and so on. The repeated key is index / 3, for example k12 at 36, so
        // it has already been added and must be found again, not appended.
        if (index % 37 == 36)
            text += "\"k" + std::to_string(index / 3) + "\":{\"again\":" + std::to_string(index) + "},";
    }
    // Repeating the keys in descending order separates the two rules for duplicates: the values
    // become "last", but the members must stay in their first order, k0 to k299.
    for (int index = 299; index >= 0; --index) text += "\"k" + std::to_string(index) + "\":\"last\",";
    // The closing member also absorbs the comma the loop leaves behind. It gives k5 its third
    // value, so null must win over "last".
    return text + "\"k5\":null}";
}

// The ordered reader builds documents itself; it must read every text as nlohmann's own
// ordered parser does, duplicate keys included (last value, first position).
TEST(JsonParse, OrderedDocumentsReadAsTheLibraryReadsThem) {
    for (const std::string& text : std::vector<std::string>{
             R"({"z":1,"a":{"y":[1,{"q":null,"b":true}],"x":"s"},"m":[]})",
             R"({"k":1,"j":2,"k":{"inner":[3]},"i":3})",
             R"({"k":{"a":1},"k":[{"b":2,"b":3}]})",
             R"([{"b":1,"a":2},[],{},-0.0,18446744073709551615,-9223372036854775808,1.5e3,"\u00e9\\/"])",
             R"("only")",
             R"({"":0,"\u0000":1})",
             largeObjectWithRepeats(),
         }) {
        const ordered_json ours = parseOrderedJson(text);
        const ordered_json library = ordered_json::parse(text);
        EXPECT_EQ(ours, library) << text;
        // Equality alone would accept 0.0 for -0.0; the written text tells them apart.
        EXPECT_EQ(writeJson(ours), writeJson(library)) << text;
    }
}

// Runs `read` and returns the DecodingError it throws, failing the test if none.
DecodingError decodingError(const std::function<void()>& read) {
    try {
        read();
    } catch (const DecodingError& error) {
        return error;
    }
    // ADD_FAILURE records the failure but does not leave the function, so an error must still be
    // returned and the caller goes on to its own checks. Exceptions of other types are not caught
    // here and pass to the caller.
    ADD_FAILURE() << "no DecodingError";
    return DecodingError::dataCorrupted("none");
}

// The three readers differ in what they forgive. The required form throws for a missing key, for
// null and for a wrong type; the optional form gives an empty result for the first two but still
// throws for a wrong type; the lenient form gives an empty result for a wrong type too, even when
// the container is not an object.
TEST(JsonRead, RequiredOptionalAndLenient) {
    const auto object = parseJson(R"({"text":"hi","big":4294967296,"neg":-1,"whole":3.0,"half":3.5,
        "flag":true,"nothing":null,"max":18446744073709551615,"list":[1,2]})");
    EXPECT_EQ(required<std::string>(object, "text"), "hi");
    EXPECT_EQ(required<std::int64_t>(object, "big"), 4294967296);
    // A number written as 3.0 counts as an integer because it has no fractional part, whereas 3.5
    // is refused in the table below.
    EXPECT_EQ(required<std::int32_t>(object, "whole"), 3);
    EXPECT_EQ(required<std::uint64_t>(object, "max"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(required<double>(object, "neg"), -1.0);
    EXPECT_EQ(required<double>(object, "half"), 3.5);
    EXPECT_EQ(required<bool>(object, "flag"), true);
    EXPECT_EQ(required<std::vector<int>>(object, "list"), (std::vector<int>{1, 2}));
    EXPECT_EQ(optional<std::string>(object, "missing"), std::nullopt);
    EXPECT_EQ(optional<std::string>(object, "nothing"), std::nullopt);
    EXPECT_EQ(optional<std::string>(object, "text"), "hi");
    EXPECT_EQ(lenient<std::string>(object, "flag"), std::nullopt);
    EXPECT_EQ(lenient<std::int32_t>(object, "whole"), 3);
    EXPECT_EQ(lenient<std::int32_t>(nlohmann::json::array(), "whole"), std::nullopt);

    using Kind = DecodingError::Kind;
    struct Case {
        const char* name;
        std::function<void()> read;
        Kind kind;
        const char* description;
    };
    // An absent key and a null value are different kinds of error. Booleans are not taken as
    // numbers, nor numbers as Booleans. The message carries the path to the bad value, down to
    // list[0] for an array element, and leaves the path out when the value passed in is itself at
    // fault.
    const Case cases[] = {
        {"missing key", [&] { required<std::string>(object, "absent"); }, Kind::keyNotFound,
         "No value for the key \"absent\"."},
        {"null", [&] { required<std::string>(object, "nothing"); }, Kind::valueNotFound,
         "Expected a value at nothing but found null."},
        {"number for string", [&] { required<std::string>(object, "neg"); }, Kind::typeMismatch,
         "The value at neg is not a string."},
        {"int32 overflow", [&] { required<std::int32_t>(object, "big"); }, Kind::typeMismatch,
         "The value at big is not a 32-bit integer."},
        {"negative unsigned", [&] { required<std::uint64_t>(object, "neg"); }, Kind::typeMismatch,
         "The value at neg is not an unsigned 64-bit integer."},
        {"int64 overflow", [&] { required<std::int64_t>(object, "max"); }, Kind::typeMismatch,
         "The value at max is not a 64-bit integer."},
        {"fraction", [&] { required<std::int64_t>(object, "half"); }, Kind::typeMismatch,
         "The value at half is not a 64-bit integer."},
        {"bool for integer", [&] { required<int>(object, "flag"); }, Kind::typeMismatch,
         "The value at flag is not a 32-bit integer."},
        {"bool for double", [&] { required<double>(object, "flag"); }, Kind::typeMismatch,
         "The value at flag is not a number."},
        {"number for bool", [&] { required<bool>(object, "neg"); }, Kind::typeMismatch,
         "The value at neg is not a Boolean value."},
        {"optional wrong type", [&] { optional<bool>(object, "text"); }, Kind::typeMismatch,
         "The value at text is not a Boolean value."},
        {"not an object", [&] { required<int>(nlohmann::json::array(), "a"); }, Kind::typeMismatch,
         "The value is not an object."},
        {"array element", [&] { required<std::vector<std::string>>(object, "list"); }, Kind::typeMismatch,
         "The value at list[0] is not a string."},
    };
    for (const auto& c : cases) {
        const DecodingError error = decodingError(c.read);
        EXPECT_EQ(error.kind(), c.kind) << c.name;
        EXPECT_EQ(error.description(), c.description) << c.name;
    }
    // The first four numbers sit at the 32-bit limits and one step beyond them. The value 1e19
    // lies between the signed and unsigned 64-bit maximums, about 9.2e18 and 1.8e19, so only the
    // unsigned read succeeds, although the number is written in exponent form.
    const auto wide = parseJson(R"([2147483647, -2147483648, 2147483648, -2147483649, 1e19, -0.0])");
    EXPECT_EQ(decode<std::int32_t>(wide[0]), 2147483647);
    EXPECT_EQ(decode<std::int32_t>(wide[1]), -2147483648);
    EXPECT_THROW(decode<std::int32_t>(wide[2]), DecodingError);
    EXPECT_THROW(decode<std::int32_t>(wide[3]), DecodingError);
    EXPECT_EQ(decode<std::uint64_t>(wide[4]), 10000000000000000000u);
    EXPECT_THROW(decode<std::int64_t>(wide[4]), DecodingError);
    EXPECT_EQ(decode<std::int64_t>(wide[5]), 0);
}

TEST(JsonRead, UuidsAndDates) {
    const auto object = parseJson(
        R"({"upper":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","lower":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
        "bad":"e621e1f8","at":800000000.25,"whole":12})");
    const UUID uuid = required<UUID>(object, "upper");
    // Hexadecimal digits are read in either case and give equal values, but writing uses capitals,
    // so lowercase input does not come back unchanged.
    EXPECT_EQ(required<UUID>(object, "lower"), uuid);
    EXPECT_EQ(writeJson(encode(uuid)), "\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"");
    const DecodingError error = decodingError([&] { required<UUID>(object, "bad"); });
    EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    // For corrupted data the path comes first, followed by a colon, unlike a type mismatch, where
    // the path sits inside the sentence.
    EXPECT_EQ(error.description(), "bad: Attempted to decode UUID from invalid UUID string.");

    // A date is stored as a bare number. A quarter is exact in binary, so the comparison needs no
    // tolerance, and a whole number is accepted and written back without a fraction.
    EXPECT_EQ(required<Date>(object, "at"), Date{800000000.25});
    EXPECT_EQ(required<Date>(object, "whole"), Date{12});
    EXPECT_EQ(writeJson(encode(Date{800000000.25})), "800000000.25");
    EXPECT_EQ(writeJson(encode(Date{12})), "12");
}

TEST(JsonForms, RawValuesAndCases) {
    EXPECT_EQ(writeJson(rawValueObject("claude")), R"({"rawValue":"claude"})");
    EXPECT_EQ(readRawValue(parseJson(R"({"rawValue":"codex"})")), "codex");
    EXPECT_THROW(readRawValue(parseJson(R"({"rawValue":7})")), DecodingError);

    // A case without a payload still gets an empty object, so a reader finds an object under the
    // key either way.
    EXPECT_EQ(writeJson(caseObject("completed")), R"({"completed":{}})");
    ordered_json payload = ordered_json::object();
    payload["_0"] = "boom";
    EXPECT_EQ(writeJson(caseObject("failed", payload)), R"({"failed":{"_0":"boom"}})");

    const auto failed = parseJson(R"({"failed":{"_0":"boom"}})");
    const auto [key, body] = readCase(failed);
    EXPECT_EQ(key, "failed");
    EXPECT_EQ(required<std::string>(body, "_0"), "boom");
    // Given a list of known names, readCase passes over other keys, so extra does not count and
    // moved is the single match.
    const auto moved = parseJson(R"({"extra":1,"moved":{"to":3}})");
    const auto known = readCase(moved, {"moved", "failed"});
    EXPECT_EQ(known.key, "moved");
    EXPECT_EQ(required<int>(known.payload, "to"), 3);

    const std::string invalidCount = "Invalid number of keys found, expected one.";
    // Zero keys and two keys are both refused, with or without a list of names; in the second text
    // both keys are known, so the list does not settle which one is meant.
    for (const char* text : {"{}", R"({"failed":{},"completed":{}})"}) {
        const auto document = parseJson(text);
        for (const auto& read :
             std::initializer_list<std::function<void()>>{[&] { readCase(document); },
                                                          [&] {
                                                              readCase(document, {"failed", "completed"});
                                                          }}) {
            const DecodingError error = decodingError(read);
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << text;
            EXPECT_EQ(error.message(), invalidCount) << text;
            // At the root there is no path to put in front, so the message and the full
            // description are the same text.
            EXPECT_EQ(error.description(), invalidCount) << text;
        }
    }
    // There is exactly one key here, but it is not in the list, so the number of matching keys is
    // zero and the same error results.
    const auto unknown = parseJson(R"({"vanished":{}})");
    EXPECT_EQ(decodingError([&] { readCase(unknown, {"failed"}); }).message(), invalidCount);
    const auto notAnObject = parseJson(R"({"failed":"x"})");
    EXPECT_EQ(decodingError([&] { readCase(notAnObject); }).description(),
              "The value at failed is not an object.");
}

}  // namespace

// Records as the rest of the system writes them: free functions found by argument lookup.
namespace records {

// Defaulted comparison lets a test compare whole settings, nested hooks included, in one check.
struct Hook {
    std::string command;
    std::optional<int> timeout;

    bool operator==(const Hook&) const = default;
};

ordered_json toJson(const Hook& hook) {
    ordered_json json = ordered_json::object();
    json["command"] = encode(hook.command);
    // An empty timeout leaves the key out instead of writing null, which is why the second hook in
    // the round trip has just a command.
    setOptional(json, "timeout", hook.timeout);
    return json;
}

// Fills an object the caller already holds. A missing or null timeout becomes empty, but one of
// the wrong type, such as 1.5, throws.
void fromJson(const nlohmann::json& json, Hook& hook) {
    hook.command = required<std::string>(json, "command");
    hook.timeout = optional<int>(json, "timeout");
}

struct Settings {
    std::map<std::string, std::vector<Hook>> hooks;
    std::vector<UUID> sessions;

    bool operator==(const Settings&) const = default;
};

// Members are written in the order they are assigned, so swapping these lines would change the
// expected text. The hooks themselves come out in key order, because they live in a std::map.
ordered_json toJson(const Settings& settings) {
    ordered_json json = ordered_json::object();
    json["sessions"] = encode(settings.sessions);
    json["hooks"] = encode(settings.hooks);
    return json;
}

// Reading goes by key, so the order need not match the written one; if both members were bad, the
// error for hooks would be reported first.
void fromJson(const nlohmann::json& json, Settings& settings) {
    settings.hooks = required<std::map<std::string, std::vector<Hook>>>(json, "hooks");
    settings.sessions = required<std::vector<UUID>>(json, "sessions");
}

}  // namespace records

namespace {

TEST(JsonRecords, RoundTripAndErrorPaths) {
    const records::Settings settings{
        .hooks = {{"PreToolUse", {{"run /bin/check", 30}, {"other", std::nullopt}}}},
        .sessions = {*UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")},
    };
    const std::string text = writeJson(encode(settings));
    EXPECT_EQ(text,
              R"({"sessions":["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"],)"
              R"("hooks":{"PreToolUse":[{"command":"run \/bin\/check","timeout":30},{"command":"other"}]}})");
    EXPECT_EQ(decode<records::Settings>(parseJson(text)), settings);

    struct Case {
        const char* text;
        const char* description;
    };
    // The readers of Settings and Hook name just their own keys, yet the messages give the full
    // path, such as hooks.PreToolUse[1], because the enclosing map and array reads add their
    // steps. For a missing key the path names the object that lacks it.
    const Case cases[] = {
        {R"({"sessions":[],"hooks":{"PreToolUse":[{"command":"a"},{"timeout":1}]}})",
         "No value for the key \"command\" at hooks.PreToolUse[1]."},
        {R"({"sessions":[],"hooks":{"PreToolUse":[{"command":"a","timeout":1.5}]}})",
         "The value at hooks.PreToolUse[0].timeout is not a 32-bit integer."},
        {R"({"sessions":[],"hooks":{"Stop":7}})", "The value at hooks.Stop is not an array."},
        {R"({"sessions":["x"],"hooks":{}})",
         "sessions[0]: Attempted to decode UUID from invalid UUID string."},
        {R"({"sessions":[],"hooks":{"Stop":[[]]}})", "The value at hooks.Stop[0] is not an object."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodingError([&] { decode<records::Settings>(parseJson(c.text)); }).description(),
                  c.description);
    }
}

}  // namespace
}  // namespace glim::json
