/*
 * Checks the facts derived from a hook payload about its session: working directory, session
 * information, resume command, location and transcript path. Each test takes a fixture payload,
 * changes a few fields and compares the result of a static SessionFacts function. The session
 * identifier passed beside the payload matters as much as the payload, since a subagent's hook
 * describes both the subagent and its root.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Hooks/SessionFacts.hpp"
#include "GlimAdapterClaudeCode/tests/HookFixtures.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim::claude {
namespace {

using glim::testing::url;
using testing::fixture;

TEST(SessionFacts, TheWorkingDirectoryFallsBackToTheProcesssOwn) {
    hooks::HookPayload payload = fixture("session-start-startup");
    EXPECT_EQ(SessionFacts::workingDirectory(payload, "/proc-dir"),
              url("file:///nonexistent/glim-fixture/project"));
    // The path is normalised as text: \"..\" cancels \"b\", the trailing slash goes, and the space
    // is percent-encoded in the URL.
    payload.cwd = "/a/b/../c dir/";
    EXPECT_EQ(SessionFacts::workingDirectory(payload, "/proc-dir"), url("file:///a/c%20dir"));
    // A relative directory is joined to the process's own instead of being rejected.
    payload.cwd = "relative/sub";
    EXPECT_EQ(SessionFacts::workingDirectory(payload, "/proc-dir"), url("file:///proc-dir/relative/sub"));
    // Absent, empty and NUL-bearing values all give the fallback. The explicit length of 4 keeps
    // the NUL in the string; without it the string would end at \"/a\", which is a usable path.
    for (std::optional<std::string> unusable : {std::optional<std::string>(), std::optional<std::string>(""),
                                                std::optional<std::string>(std::string("/a\0b", 4))}) {
        payload.cwd = unusable;
        EXPECT_EQ(SessionFacts::workingDirectory(payload, "/proc-dir"), url("file:///proc-dir"));
    }
}

TEST(SessionFacts, TheRootSessionsStartCarriesItsModeAndResumeCommand) {
    const hooks::HookPayload payload = fixture("session-start-startup");
    const SessionID session{HarnessID{"claude-code"}, testing::rootID};
    const sys::Url directory = url("file:///nonexistent/glim-fixture/project");
    // The resume command runs in the same directory as the session, so both expected fields share
    // one URL.
    EXPECT_EQ(SessionFacts::sessionInfo(payload, session, true, Date{5}, "/proc-dir"),
              (SessionInfo{.id = session,
                           .workingDirectory = directory,
                           .startedAt = Date{5},
                           .displayHint = "default",
                           .resume = ResumeInvocation{.executable = "claude",
                                                      .arguments = {"--resume", testing::rootID},
                                                      .workingDirectory = directory},
                           .startObserved = true}));
    EXPECT_EQ(SessionFacts::resumeInvocation(testing::rootID, directory)->shellCommand(),
              "cd /nonexistent/glim-fixture/project && claude --resume " + testing::rootID);
}

TEST(SessionFacts, ASubagentsStartNamesItsTypeAndRootAndCannotBeResumed) {
    const hooks::HookPayload payload = fixture("pre-tool-use-subagent");
    const SessionID child{HarnessID{"claude-code"}, testing::childID};
    const SessionInfo info = SessionFacts::sessionInfo(payload, child, false, Date{5}, "/proc-dir");
    EXPECT_EQ(info.displayHint, "Explore");
    // The call is given only the child's identifier, so the parent has to come from the payload.
    EXPECT_EQ(info.parentSessionID, (SessionID{HarnessID{"claude-code"}, testing::rootID}));
    EXPECT_FALSE(info.resume);
    EXPECT_FALSE(info.startObserved);
    // One payload answers for both sessions: the identifier passed in decides whether the
    // subagent's or the root's transcript comes back.
    EXPECT_EQ(SessionFacts::sessionTranscriptPath(payload, testing::childID), testing::childTranscript);
    EXPECT_EQ(SessionFacts::sessionTranscriptPath(payload, testing::rootID), testing::rootTranscript);
}

TEST(SessionFacts, AnEmptySessionIdentifierCannotBeResumed) {
    EXPECT_FALSE(SessionFacts::resumeInvocation("", url("file:///p")));
    // The same rule must hold through sessionInfo, which otherwise still builds its result and
    // just leaves out the resume command.
    hooks::HookPayload payload = fixture("session-start-bare");
    payload.sessionID = "";
    EXPECT_FALSE(
        SessionFacts::sessionInfo(payload, {HarnessID{"claude-code"}, ""}, false, Date{}, "/p").resume);
}

TEST(SessionFacts, TheSurfaceNamesTheFirstEightCharactersOfTheSession) {
    hooks::HookPayload payload = fixture("permission-request-bash");
    const SessionHost host{.bundleIdentifier = "org.example.terminal", .terminalTTY = "/dev/pts/3"};
    EXPECT_EQ(SessionFacts::sessionLocation(payload, host, "/proc-dir"),
              (SessionLocation{.workingDirectory = url("file:///nonexistent/glim-fixture/project"),
                               .host = host,
                               .surface = "Claude Code session 3f2a9c1e"}));
    // An identifier shorter than eight characters is used whole.
    payload.sessionID = "short";
    EXPECT_EQ(SessionFacts::sessionLocation(payload, std::nullopt, "/p").surface,
              "Claude Code session short");
    // Characters are counted as a reader sees them, not as bytes: \"e\" with its combining accent
    // is one, and \"a\" to \"g\" make eight, ten bytes in all. The literal is split because a hex
    // escape takes in every hex digit after it, so \"\\x81\" would swallow the \"abcdef\".
    payload.sessionID =
        "e\xCC\x81"
        "abcdefghij";
    EXPECT_EQ(SessionFacts::sessionLocation(payload, std::nullopt, "/p").surface,
              "Claude Code session e\xCC\x81"
              "abcdefg");
}

// Claude Code names a subagent's transcript only at its stop; its other hooks carry the root's
// transcript and the agent, which find the subagent's own beside it. An agent identifier cannot
// lead the lookup out of the subagent folder.
TEST(SessionFacts, ASubagentsTranscriptIsNamedOrFoundBesideTheRoots) {
    // The three optional inputs overwrite the fixture's fields, so an empty one means that the
    // hook did not send it. An empty expected value means that no path may be given.
    struct Case {
        const char* name;
        std::optional<std::string> agent;
        std::optional<std::string> agentTranscript;
        std::optional<std::string> rootTranscript;
        std::optional<std::string> expected;
    };
    const std::string root = "/p/.claude/projects/-p/root.jsonl";
    // A path beside the root is the root transcript without \".jsonl\", then
    // \"/subagents/agent-\", the agent and \".jsonl\". A slash or NUL in the agent gives no path.
    // An agent of \"..\" is allowed because the prefix turns it into the plain file name
    // \"agent-...jsonl\".
    const std::vector<Case> cases = {
        {"root", std::nullopt, std::nullopt, root, root},
        {"named", "a1", "/p/named.jsonl", root, "/p/named.jsonl"},
        {"beside the root", "a1", std::nullopt, root, "/p/.claude/projects/-p/root/subagents/agent-a1.jsonl"},
        {"named empty", "a1", "", root, "/p/.claude/projects/-p/root/subagents/agent-a1.jsonl"},
        {"no root transcript", "a1", std::nullopt, std::nullopt, std::nullopt},
        {"root not a transcript", "a1", std::nullopt, "/p/root.txt", std::nullopt},
        {"agent with a slash", "../../../etc/passwd", std::nullopt, root, std::nullopt},
        {"agent naming a folder", "x/y", std::nullopt, root, std::nullopt},
        {"agent with a NUL", std::string("a\0b", 3), std::nullopt, root, std::nullopt},
        {"agent of dots", "..", std::nullopt, root, "/p/.claude/projects/-p/root/subagents/agent-...jsonl"},
    };
    for (const Case& row : cases) {
        hooks::HookPayload payload = fixture("pre-tool-use-subagent");
        payload.agentID = row.agent;
        payload.agentTranscriptPath = row.agentTranscript;
        payload.transcriptPath = row.rootTranscript;
        // The identifier is derived after the fields are replaced, so it matches the row's agent,
        // or the root session when the row has none.
        const std::string native = HookNormaliser::nativeIdentifier(payload);
        EXPECT_EQ(SessionFacts::sessionTranscriptPath(payload, native), row.expected) << row.name;
    }
}

}  // namespace
}  // namespace glim::claude
