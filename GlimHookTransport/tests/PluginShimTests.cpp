#include "GlimHookTransport/Setup/PluginShim.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim::hooks {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr const char* dash = "/bin/dash";
const std::string fallback = R"({"decision":"ask"})";
const PluginShim::Expectation decisions =
    PluginShim::Decision{{"auto_approve", "force_ask"}, {"deny", "continue"}};

// A relay that saves its arguments and standard input beside itself, then prints the bytes of
// "out" and exits with the status in "status" (or dies by the signal in "signal").
constexpr const char* standInRelay = R"sh(#!/bin/sh
here=$(dirname "$0")
cat > "$here/stdin"
for argument in "$@"; do printf '%s\n' "$argument"; done > "$here/arguments"
cat "$here/out"
echo "on standard error" >&2
if [ -f "$here/signal" ]; then kill -s "$(cat "$here/signal")" $$; fi
exit "$(cat "$here/status")"
)sh";

struct ShimRun {
    std::string output;
    sys::ExitStatus status;
};

struct OutputCase {
    const char* name;
    std::string printed;
    int status;
    bool passes;  // the shim prints what the relay printed, without its final line feed
};

class ShimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(dash, X_OK) != 0) GTEST_SKIP() << "this test runs the shim under " << dash;
        relayFolder = directory.path("relay's $(home) `x`");
        fs::create_directory(relayFolder);
        relayPath = relayFolder + "/glim";
        directory.write("relay's $(home) `x`/glim", standInRelay);
        ::chmod(relayPath.c_str(), 0755);
    }

    void relayPrints(const std::string& bytes, int status = 0) {
        directory.write("relay's $(home) `x`/out", bytes);
        directory.write("relay's $(home) `x`/status", std::to_string(status) + "\n");
    }

    std::string shim(const PluginShim::Expectation& expectation, bool withSocket = true) {
        const std::optional<sys::Url> socket =
            withSocket ? std::optional(fileLocation(directory.path("it's.sock"))) : std::nullopt;
        const std::string text =
            PluginShim::script(fileLocation(relayPath), "anti'gravity",
                               fileLocation(directory.path("spool's.jsonl")), socket, expectation, fallback);
        const std::string path = directory.write("shim.sh", text);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    ShimRun run(const std::string& shimPath,
                const std::string& input = R"({"hook_event_name":"PreToolUse"})") {
        sys::ProcessOptions options;
        options.arguments = {dash, shimPath};
        // A UTF-8 locale must not widen what counts as printable.
        options.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
        options.input = sys::InputBytes{input};
        options.timeLimit = std::chrono::seconds(60);
        const sys::ProcessResult result = sys::runProcess(options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.standardError, "");
        return ShimRun{result.standardOutput, result.status};
    }

    void expectOutcomes(const std::string& shimPath, const std::vector<OutputCase>& cases) {
        for (const OutputCase& c : cases) {
            relayPrints(c.printed, c.status);
            const ShimRun result = run(shimPath);
            std::string expected = c.passes ? c.printed : fallback;
            if (expected.ends_with('\n')) expected.pop_back();
            EXPECT_EQ(result.output, expected + "\n") << c.name;
            EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << c.name;
        }
    }

    std::string saved(const std::string& name) { return sys::readFile(relayFolder + "/" + name, 1 << 20); }

    testing::TemporaryDirectory directory{"glim-shim"};
    std::string relayFolder;
    std::string relayPath;
};

std::string denyWithReasonOfLength(std::size_t replyLength) {
    const std::string frame = R"({"decision":"deny","reason":""})";
    return R"({"decision":"deny","reason":")" + std::string(replyLength - frame.size(), 'r') + R"("})";
}

TEST_F(ShimFixture, DecisionRepliesPassOnlyInTheirExactShape) {
    const std::string path = shim(decisions);
    expectOutcomes(
        path,
        {
            {"plain decision", R"({"decision":"auto_approve"})", 0, true},
            {"with the relay's line feed", "{\"decision\":\"force_ask\"}\n", 0, true},
            {"reason with valid escapes", R"({"decision":"deny","reason":"no \"rm\" \\ \/ \u00e9\n\t"})", 0,
             true},
            {"empty reason", R"({"decision":"continue","reason":""})", 0, true},
            {"shell text stays text", R"({"decision":"deny","reason":"$(touch x) `id` ${HOME}"})", 0, true},
            {"unescaped quote", R"({"decision":"deny","reason":"say "no" now"})", 0, false},
            {"escaped backslash then quote", R"({"decision":"deny","reason":"a\\"b"})", 0, false},
            {"unknown escape", R"({"decision":"deny","reason":"\x41"})", 0, false},
            {"short unicode escape", R"({"decision":"deny","reason":"\u12"})", 0, false},
            {"NUL byte after the reply", "{\"decision\":\"auto_approve\"}\0"s, 0, false},
            {"NUL byte inside", "{\"decision\":\"deny\",\"reason\":\"a\0b\"}"s, 0, false},
            {"two objects", R"({"decision":"auto_approve"}{"decision":"auto_approve"})", 0, false},
            {"two lines", "{\"decision\":\"auto_approve\"}\n{\"decision\":\"auto_approve\"}\n", 0, false},
            {"blank line after", "{\"decision\":\"auto_approve\"}\n\n", 0, false},
            {"non-zero exit", R"({"decision":"auto_approve"})", 1, false},
            {"non-zero exit and nothing", "", 3, false},
            {"nothing printed", "", 0, false},
            {"value not expected", R"({"decision":"allow"})", 0, false},
            {"reason for a plain value", R"({"decision":"auto_approve","reason":"x"})", 0, false},
            {"keys swapped", R"({"reason":"x","decision":"deny"})", 0, false},
            {"white space", R"({"decision": "auto_approve"})", 0, false},
            {"tab in the reason", "{\"decision\":\"deny\",\"reason\":\"a\tb\"}", 0, false},
            {"escape character", "{\"decision\":\"deny\",\"reason\":\"\x1b[31m\"}", 0, false},
            {"UTF-8 in the reason", "{\"decision\":\"deny\",\"reason\":\"caf\xc3\xa9\"}", 0, false},
            {"longest reply", denyWithReasonOfLength(6144), 0, true},
            {"one character too long", denyWithReasonOfLength(6145), 0, false},
        });
    EXPECT_FALSE(fs::exists(directory.path("x")));
}

TEST_F(ShimFixture, ObjectRepliesMustBeOneWellFormedObject) {
    const std::string path = shim(PluginShim::Object{});
    expectOutcomes(path, {
                             {"empty object", "{}\n", 0, true},
                             {"values of every kind",
                              R"({"a":"x\"y","b":[1,-2.5e+3,true,false,null],"c":{"d":"}"}})", 0, true},
                             {"two objects", R"({"a":1}{"b":2})", 0, false},
                             {"closing before a later opening", R"({"a":{"b":1},"c":{"d":2}})", 0, false},
                             {"unescaped quote", R"({"a":"say "no""})", 0, false},
                             {"bare word", R"({"a":yes})", 0, false},
                             {"escaped quote outside a string", R"({\"\":1})", 0, false},
                             {"an array", "[1]", 0, false},
                             {"text after the object", R"({"a":1} ok)", 0, false},
                             {"NUL byte", "{\"a\":\"\0\"}"s, 0, false},
                             {"non-zero exit", "{}", 2, false},
                             {"too long", "{\"a\":\"" + std::string(6140, 'z') + "\"}", 0, false},
                         });
}

TEST_F(ShimFixture, RelayGetsTheQuotedArgumentsAndTheHarnessInput) {
    relayPrints(R"({"decision":"auto_approve"})");
    const std::string payload = "{\"tool\":\"it's $(x)\"}\n";
    EXPECT_EQ(run(shim(decisions), payload).output, "{\"decision\":\"auto_approve\"}\n");
    EXPECT_EQ(saved("stdin"), payload);
    EXPECT_EQ(saved("arguments"), "hook-relay\n--dialect\nanti'gravity\n--spool\n" +
                                      directory.path("spool's.jsonl") + "\n--socket\n" +
                                      directory.path("it's.sock") + "\n");

    run(shim(decisions, false));
    EXPECT_EQ(saved("arguments"),
              "hook-relay\n--dialect\nanti'gravity\n--spool\n" + directory.path("spool's.jsonl") + "\n");
}

TEST_F(ShimFixture, ARelayKilledBySignalOrMissingGivesTheFallback) {
    relayPrints(R"({"decision":"auto_approve"})");
    directory.write("relay's $(home) `x`/signal", "KILL\n");
    const std::string path = shim(decisions);
    ShimRun result = run(path);
    EXPECT_EQ(result.output, fallback + "\n");
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0));

    ::chmod(relayPath.c_str(), 0644);
    result = run(path);
    EXPECT_EQ(result.output, fallback + "\n");
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0));

    fs::remove(relayPath);
    fs::create_directory(relayPath);
    result = run(path, std::string(256 * 1024, 'x'));
    EXPECT_EQ(result.output, fallback + "\n");
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0));
}

TEST(PluginShim, ScriptStartsWithItsNoticeAndQuotedValues) {
    const std::string text = PluginShim::script(
        testing::url("file:///opt/it's/./bin/glim"), "antigravity", testing::url("file:///s/spool.jsonl"),
        std::nullopt, PluginShim::Decision{{"auto_approve"}, {}}, R"({"decision":"it's"})");
    const std::string start =
        "#!/bin/sh\n"
        "# Generated by Glimagents. Do not edit: Glimagents rewrites this file.\n"
        "# Any problem must leave the harness behaving as if Glimagents were absent.\n"
        "relay='/opt/it'\\''s/bin/glim'\n"
        "fallback='{\"decision\":\"it'\\''s\"}'\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    EXPECT_TRUE(text.ends_with("esac\nexit 0\n"));
}

TEST(PluginShim, ValuesNoScriptCanCarryAreRefused) {
    const sys::Url relay = testing::url("file:///opt/glim");
    const sys::Url spool = testing::url("file:///s/spool.jsonl");
    const auto refusal = [&](const sys::Url& relayURL, std::string_view dialect,
                             std::string_view fallbackReply) {
        try {
            PluginShim::script(relayURL, dialect, spool, std::nullopt, PluginShim::Object{}, fallbackReply);
        } catch (const AdapterError& error) {
            return error.description();
        }
        return std::string("no error");
    };
    EXPECT_EQ(refusal(relay, "a\0b"sv, "{}"),
              "cannot write the plugin shim: its dialect name holds a NUL byte");
    EXPECT_EQ(refusal(relay, "x", "{\0}"sv),
              "cannot write the plugin shim: its fallback reply holds a NUL byte");
    EXPECT_EQ(refusal(testing::url("https://example.invalid/glim"), "x", "{}"),
              "cannot write the plugin shim: its relay https://example.invalid/glim is not a local file");
}

}  // namespace
}  // namespace glim::hooks
