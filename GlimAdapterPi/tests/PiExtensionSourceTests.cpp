/*
 * Tests how PiExtensionSource turns its template into the extension text, without running any
 * JavaScript. The tests render with chosen values and either cut single constants out of the
 * result with between, or rebuild the whole expected text from the template and compare it.
 * Together they fix the literal escaping, the conversion of the gate timeout to milliseconds, the
 * refusal of text that is not UTF-8, and the rule that nothing outside a placeholder changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterPi/Extension/PiExtensionSource.hpp"
#include "GlimCore/Secrets/SecretsNames.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/ReadFile.hpp"

namespace glim::pi {
namespace {

// Returns what stands between the first start and the next end, so "const A = 1;\n" cut by "const
// A = " and ";\n" gives "1". A missing start gives a marker text that shows up in the failed
// comparison. A missing end gives the rest of the text, because the count then runs past its end
// and substr clips it.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) return "<missing " + start + ">";
    const std::size_t to = text.find(end, from + start.size());
    return text.substr(from + start.size(), to - from - start.size());
}

TEST(PiExtensionSource, EmbedsTheTemplateByteForByte) {
    // Compares the compiled-in template with the file on disk, so an embedding step that changed
    // line ends or dropped a byte would show.
    EXPECT_EQ(PiExtensionSource::templateText(), sys::readFile(GLIM_PI_TEMPLATE_PATH, 1 << 20));
}

TEST(PiExtensionSource, RendersTheFourValuesAsLiteralsWithPlainSlashes) {
    const std::string text = PiExtensionSource::render("/state/events/pi.jsonl", "/state/pi.sock",
                                                       {"rm\\s+-rf", "a/b", "ü\"q"}, 1.5);
    EXPECT_EQ(between(text, "const SPOOL_PATH = ", ";\n"), "\"/state/events/pi.jsonl\"");
    EXPECT_EQ(between(text, "const SOCKET_PATH = ", ";\n"), "\"/state/pi.sock\"");
    EXPECT_EQ(between(text, "const GATE_TIMEOUT_MS = ", ";\n"), "1500");
    // The pattern holds one backslash in memory and two in the literal, so JavaScript reads back
    // one. The slash in a/b gets no escape, and ü stays as its own UTF-8 bytes.
    EXPECT_EQ(between(text, "const PATTERN_TEXTS = ", ";\n"), R"(["rm\\s+-rf", "a/b", "ü\"q"])");
    EXPECT_EQ(text.find("__GLIM_"), std::string::npos);
}

// The gate's quick check carries the classifier's own secrets rule, every pattern of it in order.
TEST(PiExtensionSource, RendersTheSecretsRuleFromTheOneTable) {
    const std::string text = PiExtensionSource::render("/s", "/k", {}, 1);
    // Parsing the list as JSON compares the decoded patterns, so the test does not depend on how
    // each one was escaped.
    const nlohmann::json rendered = nlohmann::json::parse(between(text, "const SECRETS_TEXTS = ", ";\n"));
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(SecretsNames::patterns().empty());
    EXPECT_EQ(rendered.get<std::vector<std::string>>(), SecretsNames::patterns());
}

// The extension pi loads is the template changed only where its placeholders stood, each found
// once, and the same bytes on every rendering.
TEST(PiExtensionSource, RendersTheTemplateChangedOnlyAtItsPlaceholders) {
    // Builds the expected list with the same ", " separator that render uses. A length above 1
    // means something already follows the opening bracket, so the first pattern gets no comma.
    std::string secrets = "[";
    for (const std::string& pattern : SecretsNames::patterns())
        secrets += (secrets.size() > 1 ? ", " : "") + PiExtensionSource::jsonLiteral(pattern);
    secrets += "]";
    const struct {
        std::string spool;
        std::string socket;
        std::vector<std::string> patterns;
        double gateTimeoutSeconds;
        std::vector<std::pair<std::string, std::string>> filled;
    } cases[] = {
        {"/s",
         "/k",
         {},
         600,
         {{"__GLIM_SPOOL__", R"("/s")"},
          {"__GLIM_SOCKET__", R"("/k")"},
          {"__GLIM_GATE_TIMEOUT_MS__", "600000"},
          {"__GLIM_DESTRUCTIVE_PATTERNS__", "[]"},
          {"__GLIM_SECRETS_PATTERNS__", secrets}}},
        {"/state/events/pi.jsonl",
         "/state/pi.sock",
         {"rm\\s+-rf", "a/b"},
         600,
         {{"__GLIM_SPOOL__", R"("/state/events/pi.jsonl")"},
          {"__GLIM_SOCKET__", R"("/state/pi.sock")"},
          {"__GLIM_GATE_TIMEOUT_MS__", "600000"},
          {"__GLIM_DESTRUCTIVE_PATTERNS__", R"(["rm\\s+-rf", "a/b"])"},
          {"__GLIM_SECRETS_PATTERNS__", secrets}}},
    };
    for (const auto& row : cases) {
        // Every row starts from a fresh copy of the template and fills it by plain search and
        // replace. That works because the values of these rows contain no placeholder names; a
        // value that did would upset the search or the count below.
        std::string expected(PiExtensionSource::templateText());
        for (const auto& [name, value] : row.filled) {
            const std::size_t at = expected.find(name);
            ASSERT_NE(at, std::string::npos) << name;
            expected.replace(at, name.size(), value);
            EXPECT_EQ(expected.find(name), std::string::npos) << name << " appears more than once";
        }
        const std::string text =
            PiExtensionSource::render(row.spool, row.socket, row.patterns, row.gateTimeoutSeconds);
        EXPECT_EQ(text, expected) << row.spool;
        // Rendering again with equal arguments must give equal bytes, so nothing that varies
        // between calls may enter the text.
        EXPECT_EQ(PiExtensionSource::render(row.spool, row.socket, row.patterns, row.gateTimeoutSeconds),
                  text);
    }
}

// A value holding a placeholder's name stays inside its own literal: the inserted text is never
// searched again.
TEST(PiExtensionSource, PlaceholderNamesInsideValuesStayText) {
    // Each value names a different placeholder, so filling them one after another over the whole
    // text would put the socket path inside the spool path. The quote and plus signs would end the
    // literal and add an expression if left unescaped.
    const std::string text = PiExtensionSource::render(
        "/tmp/__GLIM_SOCKET__\"+x+\"/pi.jsonl", "/tmp/__GLIM_SPOOL__.sock", {"__GLIM_GATE_TIMEOUT_MS__"}, 2);
    EXPECT_EQ(between(text, "const SPOOL_PATH = ", ";\n"), R"("/tmp/__GLIM_SOCKET__\"+x+\"/pi.jsonl")");
    EXPECT_EQ(between(text, "const SOCKET_PATH = ", ";\n"), R"("/tmp/__GLIM_SPOOL__.sock")");
    EXPECT_EQ(between(text, "const GATE_TIMEOUT_MS = ", ";\n"), "2000");
    EXPECT_EQ(between(text, "const PATTERN_TEXTS = ", ";\n"), R"(["__GLIM_GATE_TIMEOUT_MS__"])");
}

// The U+2028 row expects the character to pass through as raw bytes, unlike the newline and the
// tab, which become two-character escapes.
TEST(PiExtensionSource, EscapesQuotesBackslashesAndControlCharacters) {
    const struct {
        std::string value;
        std::string literal;
    } cases[] = {
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"line\nbreak", R"("line\nbreak")"},
        {"tab\there", R"("tab\there")"},
        {"sep\u2028arator", "\"sep\u2028arator\""},
        {"/plain/slashes", "\"/plain/slashes\""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(PiExtensionSource::jsonLiteral(row.value), row.literal) << row.value;
}

// Finite values from 0 up are turned into rounded milliseconds: 0.0004 s is 0.4 ms and gives 0,
// while 0.0005 s is 0.5 ms and gives 1. Above a day the result stays at 86400000, so 86400.5 and
// 1e300 give the same text. Negative, NaN and infinite values fall back to 600000, which means
// infinity yields the ten-minute default and not the one-day cap.
TEST(PiExtensionSource, GateTimeoutsOutsideTheUsableRange) {
    const struct {
        double seconds;
        std::string milliseconds;
    } cases[] = {
        {600, "600000"},
        {1.5, "1500"},
        {0.0004, "0"},
        {0.0005, "1"},
        {0, "0"},
        {-1, "600000"},
        {std::nan(""), "600000"},
        {std::numeric_limits<double>::infinity(), "600000"},
        {1e300, "86400000"},
        {86400.5, "86400000"},
    };
    for (const auto& row : cases) {
        const std::string text = PiExtensionSource::render("/s", "/k", {}, row.seconds);
        EXPECT_EQ(between(text, "const GATE_TIMEOUT_MS = ", ";\n"), row.milliseconds) << row.seconds;
    }
}

// The three inputs are a byte that UTF-8 does not use, a lead byte cut off before its
// continuation, and another unused byte, this one in a pattern. The check thus covers patterns as
// well as both paths.
TEST(PiExtensionSource, RefusesPathsThatAreNotUtf8) {
    EXPECT_THROW(PiExtensionSource::render("/tmp/\xff.jsonl", "/k", {}, 1), Error);
    EXPECT_THROW(PiExtensionSource::render("/s", "/tmp/\xc3", {}, 1), Error);
    EXPECT_THROW(PiExtensionSource::render("/s", "/k", {"\xfe"}, 1), Error);
}

}  // namespace
}  // namespace glim::pi
