/*
 * Pins down the value types that describe a session and its events: how an event is stamped when
 * passed on, how its kind is named and compared, and how session facts are derived, moved and read
 * from or written to JSON. Small builders supply one fixed session and event, so a test changes
 * just the fields it is about. Table tests loop over cases and stream the input into the
 * assertion, which lets a failure name its row. The golden strings spell out the written form,
 * while the reading tests feed hand-made text with keys left out or wrongly typed.
 */
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimTesting/Urls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/tests/GoldenJson.hpp"

namespace glim {
namespace {

using testing::expectGolden;
using testing::missingKey;
using K = AgentEventKind;

using testing::url;

const SessionID session{{"claude-code"}, "abc"};

// The optional fields stay unset, so the JSON test can use this value both as the shortest written
// form and as the expected result of reading text without startObserved.
SessionInfo info(bool startObserved) {
    return SessionInfo{.id = session,
                       .workingDirectory = url("file:///home/me/app"),
                       .startedAt = Date{100},
                       .startObserved = startObserved};
}

// The two times differ on purpose: a test can then tell that redelivery replaces observedAt (6)
// and leaves timestamp (5).
AgentEvent event(AgentEventKind kind) {
    return AgentEvent{
        .session = session, .kind = std::move(kind), .timestamp = Date{5}, .observedAt = Date{6}};
}

// std::get throws std::bad_variant_access when the event holds another kind, so pass only events
// built from SessionStarted.
bool startObserved(const AgentEvent& e) {
    return std::get<K::SessionStarted>(e.kind.value).info.startObserved;
}

TEST(AgentEvent, RedeliveringAReplayedStartMarksItUnobserved) {
    struct Case {
        bool observed;
        Delivery delivery;
        bool expected;
    };
    // The result is true only when the start was observed and the delivery is live. Redelivery can
    // take the mark away, as in the first row, but going live does not give it to a start that
    // lacked it, as in the last.
    const std::vector<Case> cases = {
        {true, Delivery::replayed, false},
        {true, Delivery::live, true},
        {false, Delivery::replayed, false},
        {false, Delivery::live, false},
    };
    for (const Case& c : cases) {
        const AgentEvent original = event({K::SessionStarted{info(c.observed)}});
        const AgentEvent copy = original.redelivered(std::nullopt, c.delivery, Date{9}, std::nullopt);
        EXPECT_EQ(startObserved(copy), c.expected) << c.observed << " " << toString(c.delivery);
        EXPECT_EQ(copy.delivery, c.delivery);
    }
    // Replaying anything else leaves the kind alone.
    const AgentEvent titled = event({K::SessionTitled{"t"}});
    EXPECT_EQ(titled.redelivered(std::nullopt, Delivery::replayed, Date{9}, std::nullopt).kind, titled.kind);
}

TEST(AgentEvent, RedeliveringKeepsOwnNativeKindTakesAGivenHostAndAlwaysTheTime) {
    const SessionHost own{.bundleIdentifier = "own"};
    const SessionHost given{.bundleIdentifier = "given"};
    struct Case {
        std::optional<std::string> ownKind;
        std::optional<std::string> givenKind;
        std::optional<SessionHost> ownHost;
        std::optional<SessionHost> givenHost;
        std::optional<std::string> expectedKind;
        std::optional<SessionHost> expectedHost;
    };
    // The two fields follow opposite precedence. An existing native kind beats the given one,
    // while a given host beats the existing one; the other side is used only to fill a gap. The
    // first row sets all four inputs and so separates the rules: "PreToolUse" survives "Stop", yet
    // the given host replaces the event's own.
    const std::vector<Case> cases = {
        {"PreToolUse", "Stop", own, given, "PreToolUse", given},
        {std::nullopt, "Stop", own, std::nullopt, "Stop", own},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"PreToolUse", std::nullopt, std::nullopt, given, "PreToolUse", given},
    };
    for (const Case& c : cases) {
        AgentEvent original = event({K::TurnStarted{}});
        original.nativeKind = c.ownKind;
        original.sessionHost = c.ownHost;
        const AgentEvent copy = original.redelivered(c.givenKind, Delivery::live, Date{42}, c.givenHost);
        EXPECT_EQ(copy.nativeKind, c.expectedKind);
        EXPECT_EQ(copy.sessionHost, c.expectedHost);
        // The time the event happened stays at 5, while the time it was seen becomes the 42 passed
        // in.
        EXPECT_EQ(copy.timestamp, original.timestamp);
        EXPECT_EQ(copy.observedAt, Date{42});
        EXPECT_EQ(copy.session, original.session);
    }
}

// What a hook relayed proves the hooks wired; a redelivered event, or one a hook's batch carries
// under a name of its own (a transcript step held for its session), does not.
TEST(AgentEvent, OnlyAHooksOwnEventsAreMarkedAsThroughTheHooks) {
    const AgentEvent made = event({K::TurnStarted{}});
    EXPECT_FALSE(made.redelivered("Stop", Delivery::live, Date{42}, std::nullopt).throughHooks);
    // The event has no native kind yet, so it takes the hook's name "Stop" and is marked.
    const AgentEvent relayed = made.relayed("Stop", Delivery::replayed, Date{42}, std::nullopt);
    EXPECT_TRUE(relayed.throughHooks);
    // Same arguments as the relayed event. Setting the flag by hand must make the two equal, which
    // shows that relaying differs from redelivering in nothing but this flag.
    AgentEvent redelivered = made.redelivered("Stop", Delivery::replayed, Date{42}, std::nullopt);
    redelivered.throughHooks = true;
    EXPECT_EQ(relayed, redelivered) << "otherwise stamped as a redelivery";
    AgentEvent transcript = made;
    // The event now keeps a name that differs from the hook's "SessionStart", so relaying it
    // leaves the flag false.
    transcript.nativeKind = "transcript";
    EXPECT_FALSE(transcript.relayed("SessionStart", Delivery::live, Date{42}, std::nullopt).throughHooks);
}

TEST(AgentEventKind, NormalisedKindOfEveryCase) {
    const ToolCall bash{.rawName = "Bash"};
    OutputEntry toolOutput{};
    toolOutput.kind = OutputEntry::Kind::toolOutput;
    // Several names come from the payload. Output is named after its entry's kind, and a default
    // entry counts as "assistant"; tool calls use the raw tool name; an unknown event uses its
    // native kind and falls back to "unknown" without one. A hand-off reads "handoff" even when
    // its entry is toolOutput.
    const std::vector<std::pair<K, std::string>> cases = {
        {{K::SessionStarted{}}, "session started"},
        {{K::SessionEnded{}}, "session ended"},
        {{K::SessionTitled{"x"}}, "titled"},
        {{K::Output{}}, "assistant"},
        {{K::Output{toolOutput}}, "toolOutput"},
        {{K::Telemetry{}}, "telemetry"},
        {{K::MovedDirectory{url("file:///x")}}, "moved directory"},
        {{K::TurnStarted{}}, "turn started"},
        {{K::TurnEnded{}}, "turn ended"},
        {{K::CompletionHandoff{toolOutput}}, "handoff"},
        {{K::ContextCompactionStarted{}}, "context compaction started"},
        {{K::ContextCompactionFinished{}}, "context compaction finished"},
        {{K::ToolCallStarted{bash}}, "Bash"},
        {{K::ToolCallFinished{ToolCall{.rawName = "Edit"}, {}}}, "Edit"},
        {{K::Blocked{}}, "blocked"},
        {{K::Unblocked{}}, "unblocked"},
        {{K::InputRequested{}}, "input requested"},
        {{K::InputResolved{}}, "input resolved"},
        {{K::Errored{}}, "errored"},
        {{K::Unknown{}}, "unknown"},
        {{K::Unknown{UnknownEvent{.nativeKind = "Notification", .reason = "r"}}}, "Notification"},
    };
    for (const auto& [kind, text] : cases) EXPECT_EQ(kind.normalisedKind(), text);
}

TEST(AgentEventKind, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(K{K::TurnStarted{}}, K{K::TurnStarted{}});
    EXPECT_NE(K{K::TurnStarted{}}, K{K::ContextCompactionFinished{}});
    // Both cases carry an output entry, here a default one, so only the case tells them apart.
    EXPECT_NE(K{K::Output{}}, K{K::CompletionHandoff{}});
    const K unblocked{K::Unblocked{{"a"}, {ApprovalResolution::Approved{}}}};
    EXPECT_EQ(unblocked, (K{K::Unblocked{{"a"}, {ApprovalResolution::Approved{}}}}));
    EXPECT_NE(unblocked, (K{K::Unblocked{{"a"}, {ApprovalResolution::Denied{}}}}));
    EXPECT_NE(unblocked, (K{K::Unblocked{{"b"}, {ApprovalResolution::Approved{}}}}));
    AgentEvent later = event({K::TurnStarted{}});
    // Event equality includes the observation time: 7 against 6 is enough to make otherwise equal
    // events differ.
    later.observedAt = Date{7};
    EXPECT_NE(later, event({K::TurnStarted{}}));
}

TEST(SessionInfo, ProjectPathPrefersTheRootAndStandardizes) {
    struct Case {
        const char* workingDirectory;
        std::optional<const char*> repositoryRoot;
        const char* expected;
    };
    // The repository root wins over the working directory, and "." and ".." segments and a
    // trailing slash are resolved. Percent-decoding comes after that step: in "a%2F.." the encoded
    // slash does not split the segment, so the path ends in "a/.." instead of climbing to
    // "/home/me". The bare root keeps its slash.
    const std::vector<Case> cases = {
        {"file:///home/me/app/./src/", std::nullopt, "/home/me/app/src"},
        {"file:///home/me/app/src", "file:///home/me/app/.", "/home/me/app"},
        {"file:///home/me/app/src", "file:///home/me/other/../app/", "/home/me/app"},
        {"file:///home/me/my%20app", std::nullopt, "/home/me/my app"},
        {"file:///home/me/a%2F..", std::nullopt, "/home/me/a/.."},
        {"file:///", std::nullopt, "/"},
    };
    for (const Case& c : cases) {
        SessionInfo s = info(true);
        s.workingDirectory = url(c.workingDirectory);
        if (c.repositoryRoot) s.repositoryRoot = url(*c.repositoryRoot);
        EXPECT_EQ(s.projectPath(), c.expected) << c.workingDirectory;
    }
}

TEST(SessionInfo, MovedAndLocation) {
    SessionInfo s = info(true);
    s.host = SessionHost{.bundleIdentifier = "term"};
    s.repositoryRoot = url("file:///home/me/app");
    s.title = "t";
    // Passing no root clears the old one. Keeping it would leave projectPath on "/home/me/app"
    // after the move, because a root takes precedence there. Host and title carry over.
    const SessionInfo moved = s.moved(url("file:///tmp/x"), std::nullopt);
    SessionInfo expected = s;
    expected.workingDirectory = url("file:///tmp/x");
    expected.repositoryRoot.reset();
    EXPECT_EQ(moved, expected);

    EXPECT_EQ(s.location(), (SessionLocation{.workingDirectory = s.workingDirectory,
                                             .host = s.host,
                                             .repositoryRoot = s.repositoryRoot}));
}

TEST(SessionInfo, GoldenJsonAndReadingRules) {
    // Unset optionals are left out of the text, but startObserved is written even when false.
    expectGolden(info(false),
                 R"({"id":{"harness":{"rawValue":"claude-code"},"native":"abc"},)"
                 R"("workingDirectory":"file:\/\/\/home\/me\/app","startedAt":100,"startObserved":false})");
    const SessionInfo full{
        .id = session,
        .host = SessionHost{.bundleIdentifier = "term", .terminalTTY = "/dev/pts/3"},
        .workingDirectory = url("file:///w/src"),
        .repositoryRoot = url("file:///w"),
        .startedAt = Date{0.5},
        .displayHint = "hint",
        .title = "Fix it",
        .parentSessionID = SessionID{{"claude-code"}, "parent"},
        .resume = ResumeInvocation{.executable = "claude", .arguments = {"--resume", "abc"}},
        .startObserved = true};
    expectGolden(full,
                 R"({"id":{"harness":{"rawValue":"claude-code"},"native":"abc"},)"
                 R"("host":{"bundleIdentifier":"term","terminalTTY":"\/dev\/pts\/3"},)"
                 R"("workingDirectory":"file:\/\/\/w\/src","repositoryRoot":"file:\/\/\/w","startedAt":0.5,)"
                 R"("displayHint":"hint","title":"Fix it",)"
                 R"("parentSessionID":{"harness":{"rawValue":"claude-code"},"native":"parent"},)"
                 R"("resume":{"executable":"claude","arguments":["--resume","abc"]},"startObserved":true})");

    // Reading is more lenient than writing: slashes need no escape, and an absent startObserved
    // reads as false.
    const std::string bare = R"({"id":{"harness":{"rawValue":"claude-code"},"native":"abc"},)"
                             R"("workingDirectory":"file:///home/me/app","startedAt":100})";
    EXPECT_EQ(json::decode<SessionInfo>(json::parseJson(bare)), info(false));

    // The text lacks exactly one required key, so the reported name is unambiguous.
    EXPECT_EQ(missingKey<SessionInfo>(R"({"id":{"harness":{"rawValue":"c"},"native":"a"},)"
                                      R"("workingDirectory":"file:///w"})"),
              "startedAt");
    EXPECT_EQ(missingKey<SessionInfo>(R"({"id":{"harness":{"rawValue":"c"},"native":"a"},"startedAt":1})"),
              "workingDirectory");
    // An optional key may be absent, but a present one with an unusable value fails the whole
    // decode and is not treated as unset. The last case is a string, as expected, yet is rejected
    // because it is a relative path.
    for (const char* wrong : {R"("title":7)", R"("startObserved":"yes")", R"("host":"term")",
                              R"("repositoryRoot":"relative/path")"}) {
        const std::string text = R"({"id":{"harness":{"rawValue":"c"},"native":"a"},)"
                                 R"("workingDirectory":"file:///w","startedAt":1,)" +
                                 std::string(wrong) + "}";
        EXPECT_TRUE(testing::decodingFailureKind<SessionInfo>(text).has_value()) << wrong;
    }
}

TEST(Delivery, RawValuesAndJson) {
    expectGolden(Delivery::live, R"("live")");
    expectGolden(Delivery::replayed, R"("replayed")");
    // Matching is case-sensitive, so "Live" yields no value; an unknown word in JSON is reported
    // as corrupted data.
    EXPECT_EQ(parseDelivery("Live"), std::nullopt);
    EXPECT_EQ(testing::decodingFailureKind<Delivery>(R"("later")"), DecodingError::Kind::dataCorrupted);
}

}  // namespace
}  // namespace glim
