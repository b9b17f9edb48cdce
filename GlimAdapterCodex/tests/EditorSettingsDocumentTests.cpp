#include <gtest/gtest.h>

#include <string>

#include "GlimAdapterCodex/Questions/EditorSettingsDocument.hpp"
#include "GlimTesting/FailureText.hpp"

namespace glim::codex {
namespace {

const std::string launcher = R"("/home/u/.local/share/glimagents/vscode/glim-codex")";

using glim::testing::failureOf;

struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> raw;  // the member's value as it stands
    std::string edited;              // the text once the launcher is set
};

// Each document is edited to point at the launcher and then back to what it had; both edits touch
// only the member's bytes and the restore gives the original bytes back.
TEST(EditorSettingsDocumentTests, EditsTouchOnlyTheMemberAndRestoreTheOriginalBytes) {
    const std::vector<Case> cases = {
        {"empty object", "{}", std::nullopt,
         "{"
         R"("chatgpt.cliExecutable":)" +
             launcher + "}"},
        {"other members", "{\n  \"a\": 1\n}", std::nullopt,
         "{"
         R"("chatgpt.cliExecutable":)" +
             launcher + ",\n  \"a\": 1\n}"},
        {"string value", R"({"chatgpt.cliExecutable": "/opt/codex"})", R"("/opt/codex")",
         R"({"chatgpt.cliExecutable": )" + launcher + "}"},
        {"null value", R"({"x": true, "chatgpt.cliExecutable":null})", "null",
         R"({"x": true, "chatgpt.cliExecutable":)" + launcher + "}"},
        {"escapes kept verbatim", R"({"chatgpt.cliExecutable": "\/opt\\my \"codex\"\u00e9"})",
         R"("\/opt\\my \"codex\"\u00e9")", R"({"chatgpt.cliExecutable": )" + launcher + "}"},
        {"comments before, inside and after",
         "// head {\n{ /* { */ \"chatgpt.cliExecutable\" /* a */ : /* b */ \"/c\" // tail\n} // end",
         R"("/c")",
         "// head {\n{ /* { */ \"chatgpt.cliExecutable\" /* a */ : /* b */ " + launcher +
             " // tail\n} // end"},
        {"name inside a comment is no member", "{\n // \"chatgpt.cliExecutable\": \"/x\"\n \"a\": \"//b\"\n}",
         std::nullopt,
         "{"
         R"("chatgpt.cliExecutable":)" +
             launcher + ",\n // \"chatgpt.cliExecutable\": \"/x\"\n \"a\": \"//b\"\n}"},
        {"trailing comma", "{\r\n  \"chatgpt.cliExecutable\": \"/c\",\r\n}\r\n", R"("/c")",
         "{\r\n  \"chatgpt.cliExecutable\": " + launcher + ",\r\n}\r\n"},
        {"escaped name", R"({"chatgpt\u002ecliExecutable": "/c"})", R"("/c")",
         R"({"chatgpt\u002ecliExecutable": )" + launcher + "}"},
        {"duplicate: the last counts", R"({"chatgpt.cliExecutable": "/a", "chatgpt.cliExecutable": "/b"})",
         R"("/b")", R"({"chatgpt.cliExecutable": "/a", "chatgpt.cliExecutable": )" + launcher + "}"},
        {"nested member is not ours", R"({"o": {"chatgpt.cliExecutable": 5}})", std::nullopt,
         "{"
         R"("chatgpt.cliExecutable":)" +
             launcher + R"(,"o": {"chatgpt.cliExecutable": 5}})"},
        {"byte-order mark and CRLF", "\xEF\xBB\xBF{\r\n\t\"a\": [1, 2,],\r\n}", std::nullopt,
         "\xEF\xBB\xBF{"
         R"("chatgpt.cliExecutable":)" +
             launcher + ",\r\n\t\"a\": [1, 2,],\r\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = EditorSettingsDocument::parse(c.text);
        EXPECT_EQ(document.rawExecutable(), c.raw);
        const std::string edited = document.withRawExecutable(launcher);
        EXPECT_EQ(edited, c.edited);
        const auto changed = EditorSettingsDocument::parse(edited);
        EXPECT_EQ(changed.executable(), "/home/u/.local/share/glimagents/vscode/glim-codex");
        EXPECT_EQ(changed.withRawExecutable(c.raw), c.text);
    }
}

TEST(EditorSettingsDocumentTests, RemovingKeepsTheWhitespaceBetweenTheDeletedTokens) {
    EXPECT_EQ(EditorSettingsDocument::parse(R"({ "chatgpt.cliExecutable" : "/c" , "a" : 1 })")
                  .withRawExecutable({}),
              R"({     "a" : 1 })");
    EXPECT_EQ(EditorSettingsDocument::parse(R"({ "a" : 1 , "chatgpt.cliExecutable" : "/c" })")
                  .withRawExecutable({}),
              R"({ "a" : 1     })");
    EXPECT_EQ(EditorSettingsDocument::parse(R"({ "chatgpt.cliExecutable" : null })").withRawExecutable({}),
              "{    }");
    EXPECT_EQ(EditorSettingsDocument::parse(R"({"a":1})").withRawExecutable({}), R"({"a":1})");
}

TEST(EditorSettingsDocumentTests, ValuesDecodeAsVsCodeReadsThem) {
    EXPECT_EQ(EditorSettingsDocument::parse(R"({"chatgpt.cliExecutable": "\/opt\u002fcodex"})").executable(),
              "/opt/codex");
    EXPECT_EQ(EditorSettingsDocument::parse(R"({"chatgpt.cliExecutable": null})").executable(), std::nullopt);
    EXPECT_EQ(EditorSettingsDocument::parse(R"({"chatgpt.cliExecutable": null})").rawExecutable(), "null");
    EXPECT_EQ(EditorSettingsDocument::parseFile(std::nullopt).text(), "{}");
}

// What a hostile or broken settings file, or a bad new value, gets: the one sentence, no edit.
TEST(EditorSettingsDocumentTests, RefusesWhatItCannotEditSafely) {
    const std::string refused(EditorSettingsDocument::invalidSettings);
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"empty file", ""},
        {"array at the top", "[]"},
        {"two objects", "{} {}"},
        {"unclosed object", "{\"a\": 1"},
        {"unclosed string", "{\"a\": \"b}"},
        {"unclosed block comment", "{} /* open"},
        {"lone slash", "{\"a\": 1 / 2}"},
        {"single quotes", "{'a': 1}"},
        {"bare key", "{a: 1}"},
        {"missing colon", "{\"a\" 1}"},
        {"leading comma", "{, \"a\": 1}"},
        {"double comma", "{\"a\": 1,, \"b\": 2}"},
        {"mismatched brackets", "{\"a\": [1}"},
        {"bad number", "{\"a\": 01}"},
        {"bad word", "{\"a\": nul}"},
        {"bad escape", R"({"a": "\q"})"},
        {"raw control character in a string", "{\"a\": \"x\ty\"}"},
        {"lone surrogate", R"({"a": "\ud800"})"},
        {"invalid UTF-8", "{\"a\": \"\xC3\x28\"}"},
        {"number value", R"({"chatgpt.cliExecutable": 5})"},
        {"object value", R"({"chatgpt.cliExecutable": {"path": "/c"}})"},
        {"boolean among duplicates", R"({"chatgpt.cliExecutable": true, "chatgpt.cliExecutable": "/c"})"},
        {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF{}"},
    };
    for (const auto& [name, text] : documents) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { EditorSettingsDocument::parse(text); }), refused);
    }
    const auto document = EditorSettingsDocument::parse(R"({"chatgpt.cliExecutable": "/c"})");
    for (const std::string raw :
         {"/plain", "'/c'", "5", "\"/c\" // x", "\"/c\",\"b\":1", "\"a\\\"", "{}", ""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(failureOf([&] { document.withRawExecutable(raw); }), refused);
    }
    // Removing the last of two members would bring the first back into force.
    EXPECT_EQ(
        failureOf([] {
            EditorSettingsDocument::parse(R"({"chatgpt.cliExecutable": "/a", "chatgpt.cliExecutable": "/b"})")
                .withRawExecutable({});
        }),
        refused);
}

// A large file with a long string and deep nesting is read in loops: no recursion can exhaust the
// stack, and the edit still keeps every other byte.
TEST(EditorSettingsDocumentTests, LargeFilesWithLongStringsAndDeepNesting) {
    std::string text = "{\n  \"long\": \"" + std::string(1 << 20, 'x') + "\",\n  \"deep\": ";
    text += std::string(100000, '[') + std::string(100000, ']') + ",\n  \"filler\": [";
    while (text.size() < (5u << 20)) text += "\"// not a comment /* either */\", ";
    text += "0]\n}\n";
    const auto document = EditorSettingsDocument::parse(text);
    const std::string edited = document.withRawExecutable(launcher);
    EXPECT_EQ(edited.substr(0, 1), "{");
    EXPECT_EQ(edited.substr(1 + 24 + launcher.size() + 1), text.substr(1));
    EXPECT_EQ(EditorSettingsDocument::parse(edited).withRawExecutable({}), text);
    const std::string unclosed = "{\"a\": " + std::string(1 << 20, '[');
    EXPECT_EQ(failureOf([&] { EditorSettingsDocument::parse(unclosed); }),
              EditorSettingsDocument::invalidSettings);
}

}  // namespace
}  // namespace glim::codex
