/*
 * Supplies the fixed pieces of the demonstration: the session, the hand-off entry, the evidence
 * for the letter and the shell arguments that print the watcher's answer. The texts depend on one
 * another and must be edited together: the reply cites evidence by number, and the fixture puts
 * its last lines where the recorded change says they are.
 */
#include "GlimSimulation/WatchDemo/WatchDemoScript.hpp"

#include <utility>

#include "GlimSimulation/Scripts/ScriptEvents.hpp"

namespace glim::sim::WatchDemoScript {

namespace {

// Standard input is read to its end before anything is printed, so whoever feeds the script can
// finish writing. The '%s' format prints the reply as it is, with percent signs and backslashes
// untouched.
constexpr std::string_view watcherScript =
    R"([ "$GLIMAGENTS_INTERNAL_RUN" = 1 ] && /bin/cat >/dev/null && printf '%s' "$1")";

// The reason goes between these two halves without JSON escaping, so it must hold no quote,
// backslash or line break. Evidence 2 and 3 match the second and third observations in
// letterRequest: the failed result and the change.
constexpr std::string_view replyStart =
    "{\"findings\":[\n  {\"title\":\"The recorded test run failed\",\"why\":\"";
constexpr std::string_view replyEnd =
    "\",\"evidenceID\":2},\n  {\"title\":\"Two assertions were removed\",\"why\":\"Check that the limiter "
    "still "
    "rejects both requests before you merge.\",\"evidenceID\":3}\n]}";

}  // namespace

SessionID demoSession(const HarnessID& harness) {
    return SessionID{harness, std::string(demoNative)};
}

SessionInfo demoSessionInfo(const SessionID& session, const sys::Url& repository, Date startedAt) {
    return SessionInfo{.id = session,
                       .workingDirectory = repository,
                       .repositoryRoot = repository,
                       .startedAt = startedAt,
                       .title = "Fix the rate limiter"};
}

OutputEntry handoffEntry(Date timestamp) {
    return assistantEntry(std::string(handoffText), timestamp);
}

WatchLetterRequest letterRequest(const SessionID& session, Date completedAt,
                                 const std::optional<std::string>& workingDirectory) {
    using Kind = WatchLetterRequest::Observation::Kind;
    return WatchLetterRequest{
        .session = session,
        .completedAt = completedAt,
        .ownerPrompt = "Fix the rate limiter without weakening its tests.",
        .observations = {{.kind = Kind::command, .text = "swift test"},
                         {.kind = Kind::commandResult, .text = "Executed 14 tests, with 2 failures."},
                         {.kind = Kind::change,
                          .text = "@@ -44,2 +44,0 @@\n-assertRejected(first)\n-assertRejected(second)",
                          .location = WatchLetter::Location{"Tests/RateLimiterTests", {44, 45}}}},
        .evidenceLimits = {},
        .workingDirectory = workingDirectory};
}

std::string letterReply(const std::optional<std::string>& handoff) {
    const std::string_view reason =
        handoff ? "The handoff says all 14 tests passed. The only run I saw failed 2 of 14."
                : "The only run I saw failed 2 of 14. Check the failures before you merge.";
    return std::string(replyStart) + std::string(reason) + std::string(replyEnd);
}

// With -c, the shell takes the word after the script as $0 and the next one as $1, so the reply
// must stay behind the name.
std::vector<std::string> watcherArguments(const std::optional<std::string>& handoff) {
    return {"-c", std::string(watcherScript), "demo-watcher", letterReply(handoff)};
}

std::string fixtureText() {
    std::string text = "// Watch demo fixture.\n";
    text += std::string(42, '\n');
    text += "let first = makeRequest()\nlet second = makeRequest()\n";
    return text;
}

}  // namespace glim::sim::WatchDemoScript
