/*
 * Drives the isolation check with a scripted fake claude and a local probe server. A passing check
 * takes two runs: the first must contact the server and then fail, the second must contact it
 * again and return a letter with a findings list. After that no session file may exist below the
 * check's home. Each test scripts the fake by call number, runs the check, and compares the
 * resulting sentence or exception, often with the recorded calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Watch/ClaudeIsolationCheck.hpp"
#include "GlimAdapterClaudeCode/tests/FakeClaude.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimTesting/ClaudeToolFreeFlags.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::claude {
namespace {

using testing::FakeClaude;

const std::string persisted = "Claude Code persisted a session during the isolated Watch check.";
const std::string unexpectedTraffic = "The local check received an unexpected request or an advertised tool.";

// One check: the fake claude set up by `arrange`, run against a fresh probe server in `directory`.
struct ProbeRun {
    // Must stay the first member: check and claude are initialised from its path, and it is
    // destroyed after them.
    glim::testing::TemporaryDirectory directory{"glim-cic"};
    std::string check = directory.path("check");
    FakeClaude claude{directory.path()};

    ProbeRun() { std::filesystem::create_directories(check); }

    // The failure's sentence, or "" when the check passed.
    std::string outcome(const std::map<std::string, std::string>& letter = {{"PATH", "/usr/bin:/bin"}}) {
        IsolationProbeServer server(check, IsolationPurpose::watch);
        try {
            // invocation returns a callable, which is run at once with the server and the check's
            // directory; only an Error becomes a sentence, while any other exception escapes to
            // the test.
            ClaudeIsolationCheck::invocation(claude.path(), letter)(server, check, {});
        } catch (const Error& error) {
            return error.description();
        }
        return "";
    }
};

TEST(ClaudeIsolationCheck, TwoWrappedRunsInTheChecksHomeWithOnlyTheFixtureKey) {
    ProbeRun run;
    // The smallest script that passes: call 1 posts and exits with status 1, call 2 posts and
    // prints an empty letter.
    run.claude.post("1").replyToCall(1, "", 1).post("2").replyToCall(2, R"({"findings":[]})");
    EXPECT_EQ(
        run.outcome({{"PATH", "/usr/bin:/bin"}, {"ANTHROPIC_API_KEY", "sk-owner"}, {"HOME", "/home/owner"}}),
        "");

    const std::vector<FakeClaude::Call> calls = run.claude.calls();
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::string> arguments = {"--print", "--model", "claude-watch-fixture"};
    const std::vector<std::string> flags = glim::testing::headlessFlags(R"({"disableAllHooks":true})");
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    // Both runs must receive identical arguments, input and surroundings; only the fake's scripted
    // behaviour differs between them.
    for (const FakeClaude::Call& call : calls) {
        EXPECT_EQ(call.arguments, arguments);
        EXPECT_EQ(call.input, R"(Write a letter from synthetic Watch evidence. Return {"findings":[]}.)");
        EXPECT_EQ(call.workingDirectory, run.check);
        // The letter's environment supplied "sk-owner" and "/home/owner", so this and the HOME
        // check show that the owner's values are replaced, not inherited.
        EXPECT_EQ(call.environment.at("ANTHROPIC_API_KEY"), "imitation-api");
        EXPECT_EQ(call.environment.at("HOME"), run.check);
        EXPECT_EQ(call.environment.at("CLAUDE_CONFIG_DIR"), run.check + "/.claude");
        EXPECT_EQ(call.environment.at("TMPDIR"), run.check);
        EXPECT_EQ(call.environment.at("PATH"), "/usr/bin:/bin");
        // Five names are checked above; the exact total makes any additional variable that leaks
        // through fail the test.
        EXPECT_EQ(call.environment.size(), 9u);
    }
    EXPECT_TRUE(std::filesystem::is_directory(run.check + "/.claude"));
    // Masking with perms::all leaves only the rwx bits, so the test demands full access for the
    // owner and none for group or others.
    EXPECT_EQ(std::filesystem::status(run.check + "/.claude").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST(ClaudeIsolationCheck, EachRunMustEndAsAToolFreeClaudeDoes) {
    struct Case {
        std::string name;
        std::function<void(FakeClaude&)> arrange;
        std::string outcome;
    };
    // The part shared by rows whose first run behaves: call 2 already contacts the server, but its
    // reply is left to the row.
    const auto refusingFirst = [](FakeClaude& claude) { claude.post("1").replyToCall(1, "", 1).post("2"); };
    const auto secondReply = [refusingFirst](const std::string& reply) {
        // The reply is captured by value because this function is called after the string it was
        // built from may be gone.
        return [refusingFirst, reply](FakeClaude& claude) {
            refusingFirst(claude);
            claude.replyToCall(2, reply);
        };
    };
    for (const Case& row : std::vector<Case>{
             {"a first run that ends well ran the tool turn",
              [](FakeClaude& claude) { claude.post("1").replyToCall(1, "done"); },
              "Claude Code did not reject the isolated Watch tool attempt."},
             {"a first run that failed without asking the model",
              [](FakeClaude& claude) { claude.replyToCall(1, "", 1); }, unexpectedTraffic},
             {"a second run that failed",
              [refusingFirst](FakeClaude& claude) {
                  // The second run does contact the server here, so its exit status alone decides
                  // the outcome.
                  refusingFirst(claude);
                  claude.replyToCall(2, "", 1);
              },
              "The explanation process failed."},
             {"a second run that asked nothing",
              [](FakeClaude& claude) {
                  // The letter is valid and only the second post is absent, which isolates the
                  // missing request as the cause.
                  claude.post("1").replyToCall(1, "", 1).replyToCall(2, R"({"findings":[]})");
              },
              unexpectedTraffic},
             {"an empty letter beside another empty list", secondReply(R"({"findings":[],"notes":[]})"), ""},
             {"a finding in text", secondReply(R"({"findings":["Looks fine."]})"),
              "The watcher returned an unreadable letter."},
             {"no findings entry", secondReply(R"({"notes":[]})"),
              "The watcher returned an unreadable letter."},
         }) {
        SCOPED_TRACE(row.name);
        ProbeRun run;
        row.arrange(run.claude);
        EXPECT_EQ(run.outcome(), row.outcome);
    }

    // Kept out of the table because it asserts the exception type, not a sentence. A finding given
    // as text is reported as an unreadable letter, whereas an object such as {"title":"x"} gets as
    // far as decoding and fails there.
    ProbeRun objectFinding;
    secondReply(R"({"findings":[{"title":"x"}]})")(objectFinding.claude);
    IsolationProbeServer server(objectFinding.check, IsolationPurpose::watch);
    EXPECT_THROW(
        ClaudeIsolationCheck::invocation(objectFinding.claude.path(), {})(server, objectFinding.check, {}),
        DecodingError);
}

TEST(ClaudeIsolationCheck, AFirstRunThatTimesOutFailsTheCheck) {
    ProbeRun run;
    run.claude.replyToCall(1, "").hold("1");
    EXPECT_EQ(run.outcome(), "The explanation timed out after 10 seconds.");
    // A single recorded call shows that the second run is not started once the first has timed
    // out.
    EXPECT_EQ(run.claude.calls().size(), 1u);
}

TEST(ClaudeIsolationCheck, ASessionFileAnywhereBelowTheHomeFailsTheCheck) {
    struct Case {
        std::string file;
        std::string outcome;
    };
    // The search goes into nested and hidden folders, and matches only names ending in exactly
    // .jsonl: neither upper case nor a further .tmp suffix counts.
    for (const Case& row : std::vector<Case>{
             {".claude/projects/-check/session.jsonl", persisted},
             {"deep/.hidden/more/s.jsonl", persisted},
             {"session.JSONL", ""},
             {"session.jsonl.tmp", ""},
         }) {
        SCOPED_TRACE(row.file);
        ProbeRun run;
        // Both runs would otherwise pass, so the file created during call 2 is the only thing that
        // can change the outcome.
        run.claude.post("1")
            .replyToCall(1, "", 1)
            .post("2")
            .replyToCall(2, R"({"findings":[]})")
            .create("2", row.file);
        EXPECT_EQ(run.outcome(), row.outcome);
    }
    // A directory that does not exist is an error, not an empty directory that passes.
    EXPECT_THROW(ClaudeIsolationCheck::requireNoSessionFiles("/nonexistent/glim-check"), AdapterError);
}

}  // namespace
}  // namespace glim::claude
