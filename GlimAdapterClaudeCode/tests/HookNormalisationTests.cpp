/*
 * Feeds recorded hook payloads through the normaliser and compares the agent events that come out,
 * mostly as short text lines such as "root toolStarted Bash instrumenting". Each scenario runs on
 * a harness whose normaliser, book and transcripts are used together, and what one call leaves
 * there changes what the next one reports. The order of the observe, spool, hold and normalise
 * calls is therefore part of what is tested. Tests over a table build a new harness for each row,
 * so that rows cannot influence one another. Where the text does not show enough, the tests read
 * the event's own fields or ask the book what is still waiting.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GlimAdapterClaudeCode/Hooks/HookNormaliser.hpp"
#include "GlimAdapterClaudeCode/tests/HookFixtures.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimTesting/Urls.hpp"

namespace glim::claude {
namespace {

using testing::childID;
using testing::describe;
using testing::fixture;
using testing::NormaliserHarness;
using testing::rootID;

// One row of a table test: the payload to observe and the lines it must give. The vectors are
// compared whole, so a missing line, an extra one or two in the wrong order all fail the row.
struct FixtureCase {
    const char* fixture;
    std::vector<std::string> events;
};

// Each payload on a fresh adapter: a session seen first otherwise than at its start gets a start
// that was not observed.
TEST(HookNormalisation, EachFixtureOnAFreshAdapterGivesItsEvents) {
    // Nothing has been seen before a row runs, so nearly all rows begin with a start line. A start
    // after compaction is the exception and reports only the finished compaction. The subagent's
    // tool hook starts the child and not the root. Its stop, with no subagent call open on the
    // root, ends the child without finishing a tool.
    const std::vector<FixtureCase> cases = {
        {"session-start-startup", {"root started observed"}},
        {"session-start-clear", {"root started observed"}},
        {"session-start-resume", {"root started"}},
        {"session-start-bare", {"root started"}},
        {"session-start-compact", {"root compactionFinished"}},
        {"user-prompt-submit", {"root started", "root turnStarted", "root titled Add a test for the parser"}},
        {"user-prompt-task-notification",
         {"root started", "root unknown UserPromptSubmit: task notification, not a user turn"}},
        {"user-prompt-unclosed-notification",
         {"root started", "root turnStarted", "root titled <task-notification><task-id>b7k2</task-id>"}},
        {"pre-tool-use-bash", {"root started", "root toolStarted Bash instrumenting"}},
        {"pre-tool-use-read", {"root started", "root toolStarted Read reading"}},
        {"pre-tool-use-mistyped", {"root started", "root toolStarted Grep reading"}},
        {"pre-tool-use-subagent", {"child started", "child toolStarted Glob reading"}},
        {"post-tool-use-bash", {"root started", "root toolFinished Bash succeeded"}},
        {"post-tool-use-failure",
         {"root started", "root toolFinished Bash failed: Command failed with exit code 1"}},
        {"post-tool-use-failure-object", {"root started", "root toolFinished Bash failed: exit status 2"}},
        {"post-tool-use-failure-interrupt", {"root started", "root toolFinished Bash cancelled"}},
        {"post-tool-use-failure-bare", {"root started", "root toolFinished Bash failed: tool call failed"}},
        {"post-tool-use-failure-message",
         {"root started", "root toolFinished Bash failed: Permission to use Bash has been denied"}},
        {"permission-request-bash", {"root started", "root blocked rm -rf build"}},
        {"permission-request-ask", {"root started", "root inputRequested 2 questions"}},
        {"permission-request-ask-malformed", {"root started", "root blocked AskUserQuestion"}},
        {"permission-request-no-input", {"root started", "root blocked ExitPlanMode"}},
        {"permission-denied",
         {"root started", "root toolFinished Bash failed: denied: Denied by the auto mode classifier"}},
        {"notification",
         {"root started",
          "root unknown Notification: no normalised event corresponds to this hook "
          "[Claude needs your permission to use Bash]"}},
        {"stop", {"root started", "root turnEnded", "root output All tests pass now."}},
        {"stop-blank-message", {"root started", "root turnEnded"}},
        {"stop-handoff", {"root started", "root handoff Completed: the parser test.\nUnresolved: nothing."}},
        {"stop-handoff-empty",
         {"root started", "root unknown Stop: handoff settlement carried no assistant message"}},
        {"stop-failure",
         {"root started", "root errored API Error: Request rejected (429) · rate limit reached"}},
        {"stop-failure-details",
         {"root started",
          "root errored 429 {\"type\":\"error\",\"error\":{\"type\":\"rate_limit_error\",\"message\":"
          "\"Number of requests has exceeded your rate limit\"}}"}},
        {"stop-failure-bare", {"root started", "root errored turn ended with an API error"}},
        {"stop-failure-message", {"root started", "root errored API Error: 529 overloaded"}},
        {"subagent-start",
         {"root started", "child started observed", "child turnStarted",
          "root toolStarted Subagent conferring"}},
        {"subagent-start-invalid", {"root started", "root toolStarted Subagent conferring"}},
        {"subagent-stop", {"root started", "child ended finished"}},
        {"pre-compact", {"root started", "root compactionStarted automatic"}},
        {"pre-compact-manual", {"root started", "root compactionStarted manual"}},
        {"pre-compact-no-trigger", {"root started", "root compactionStarted unknown trigger"}},
        {"post-compact", {"root started", "root compactionFinished"}},
        {"cwd-changed", {"root started", "root moved file:///nonexistent/glim-fixture/other"}},
        {"cwd-changed-missing", {"root started", "root unknown CwdChanged: CwdChanged carried no cwd"}},
        {"session-end", {"root started", "root ended finished"}},
        {"status-line", {"root started", "root telemetry"}},
        {"status-line-no-window", {"root started"}},
    };
    for (const FixtureCase& row : cases) {
        // Sharing one harness would lose the start lines: once the root is known, "stop" gives
        // only the turn's end and the output, so the rows would pass or fail by their position in
        // the table.
        NormaliserHarness harness;
        // The payload's name is added to the message because all rows fail at this same line.
        EXPECT_EQ(describe(harness.observe(row.fixture)), row.events) << row.fixture;
    }
}

// The payload decoder is strict about the keys it knows, so such a payload never reaches the
// normalisation: the hook source reports its line as malformed instead.
TEST(HookNormalisation, AKnownKeyOfTheWrongTypeStopsThePayloadBeforeNormalisation) {
    // The exception comes from loading the payload itself, so no harness is needed and no event is
    // involved.
    EXPECT_THROW(fixture("stop-mistyped"), DecodingError);
}

// A payload observed by itself fills neither the native kind nor the host. The next test shows the
// same fields filled when the payload comes in an envelope.
TEST(HookNormalisation, EventsCarryTheEventTimeTheObservationTimeAndNoNativeStamp) {
    NormaliserHarness harness;
    const std::vector<AgentEvent> events = harness.observe("user-prompt-submit");
    // The count is asserted before the loop, since a loop over an empty list would check nothing
    // and pass.
    ASSERT_EQ(events.size(), 3u) << "started, turn started, titled by the prompt";
    // The synthesised start and the title carry the same stamps as the turn's start, because all
    // three come from the one payload.
    for (const AgentEvent& event : events) {
        EXPECT_EQ(event.session, (SessionID{HarnessID{"claude-code"}, rootID}));
        EXPECT_EQ(event.timestamp, Date{700'000'000});
        // The clock is read after the observation, so this equality holds only while the harness's
        // clock stands still between the two. The event time checked above comes from elsewhere
        // and has its own value.
        EXPECT_EQ(event.observedAt, harness.clock->now());
        EXPECT_EQ(event.delivery, Delivery::live);
        EXPECT_FALSE(event.nativeKind);
        EXPECT_FALSE(event.sessionHost);
    }
}

// Covers the two wrapped forms a payload arrives in. The envelope names its own delivery, which
// the event must repeat. The held request names none here and comes out as live.
TEST(HookNormalisation, EnvelopesAndHeldRequestsAreStampedAsTheAdapterHandsThemOn) {
    NormaliserHarness harness;
    // The receipt times here and in the request below differ from the 700'000'000 that a plain
    // observation gives, so the timestamp check shows that the time was taken from the envelope.
    hooks::HookEnvelope envelope{.receivedAt = Date{700'000'100},
                                 .payload = fixture("session-start-startup"),
                                 .delivery = Delivery::replayed};
    // The host is set on the payload and not on the envelope, and must reach the event unchanged.
    envelope.payload.glimHost = SessionHost{.bundleIdentifier = "org.example.terminal"};
    const std::vector<AgentEvent> replayed = harness.normaliser.normalise(envelope);
    // Asserted, not just expected, because the lines below index the vector, which is undefined
    // behaviour when it is empty.
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(replayed[0].delivery, Delivery::replayed);
    EXPECT_EQ(replayed[0].nativeKind, "SessionStart");
    EXPECT_TRUE(replayed[0].throughHooks);
    EXPECT_EQ(replayed[0].timestamp, Date{700'000'100});
    EXPECT_EQ(replayed[0].sessionHost, envelope.payload.glimHost);
    // A replayed start is never one that was seen happening.
    EXPECT_FALSE(std::get<AgentEventKind::SessionStarted>(replayed[0].kind.value).info.startObserved);

    // The harness is kept from the first half, so the root is already known and the request gives
    // a single event with no start before it.
    const hooks::HookRequest request{.correlationID = "C0FFEE",
                                     .payload = fixture("permission-request-bash"),
                                     .receivedAt = Date{700'000'200}};
    const std::vector<AgentEvent> held = harness.normaliser.normalise(request);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].delivery, Delivery::live);
    EXPECT_EQ(held[0].nativeKind, "PermissionRequest");
    EXPECT_TRUE(held[0].throughHooks);
    const auto& blocked = std::get<AgentEventKind::Blocked>(held[0].kind.value);
    // The approval's identifier is the session's, a colon and the correlation key. With the key
    // "C0FFEE" it ends in ":C0FFEE", which keeps two requests of one session apart.
    EXPECT_EQ(blocked.request.id, ApprovalID{rootID + ":C0FFEE"});
    // A held request still has a hook waiting for its reply, so it can be answered from here. The
    // spooled request of the next test cannot.
    EXPECT_TRUE(blocked.request.answerable);
}

TEST(HookNormalisation, AnApprovalRequestCarriesTheToolFieldsAndWhereToAnswerIt) {
    NormaliserHarness harness;
    // Makes the root known, so that the request below gives the blocked event alone and it can be
    // read at index 0.
    harness.observe("session-start-startup");
    const std::vector<AgentEvent> events = harness.spool("permission-request-bash", "E1");
    ASSERT_EQ(events.size(), 1u);
    // The whole structure is compared, so a change to one field fails the test even when the
    // described text stays the same. The operation shown to the user is the shell command itself.
    // The table above shows the tool's name standing in its place when a request has no input.
    const ApprovalRequest expected{
        .id = ApprovalID{rootID + ":E1"},
        .session = SessionID{HarnessID{"claude-code"}, rootID},
        .operation = "rm -rf build",
        .toolName = "Bash",
        .shellCommand = "rm -rf build",
        .summary = "Remove the build output",
        .filePaths = {},
        .proposedChanges = std::vector<ApprovalFileChange>{},
        .requestedAt = Date{700'000'000},
        .whereToGo = SessionLocation{.workingDirectory =
                                         glim::testing::url("file:///nonexistent/glim-fixture/project"),
                                     .surface = "Claude Code session 3f2a9c1e"},
        .answerable = false,
    };
    EXPECT_EQ(std::get<AgentEventKind::Blocked>(events[0].kind.value).request, expected);
    // The book keeps the spool key under the approval's identifier. Other tests use this lookup to
    // tell whether a request is still waiting.
    EXPECT_EQ(harness.book->approvalCorrelation(expected.id), "E1");
}

TEST(HookNormalisation, AQuestionRequestKeepsItsToolInputForTheAnswer) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    // The payload is kept in a variable because its tool input is compared at the end with what
    // the book stored.
    const hooks::HookPayload payload = fixture("permission-request-ask");
    // Passing a correlation key as the third argument makes this a held request, which is why the
    // question comes out answerable. The key also forms the end of its identifier.
    const std::vector<AgentEvent> events =
        harness.normaliser.normalise(payload, Date{700'000'000}, "HELD", Delivery::live);
    ASSERT_EQ(events.size(), 1u);
    const InputRequest& request = std::get<AgentEventKind::InputRequested>(events[0].kind.value).request;
    EXPECT_EQ(request.id, InputRequestID{rootID + ":HELD"});
    EXPECT_TRUE(request.answerable);
    EXPECT_TRUE(request.blocking);
    ASSERT_EQ(request.questions.size(), 2u);
    EXPECT_EQ(request.questions[0].header, "Cache");
    // Only the label is named, so the option's other fields must hold their defaults: an option
    // sent without a description must not gain one.
    EXPECT_EQ(request.questions[0].options[1], (InputRequest::Option{.label = "Redis"}));
    EXPECT_EQ(request.whereToGo->surface, "Claude Code session 3f2a9c1e");
    // The book stores the complete tool input and not just the questions read from it, so nothing
    // the tool sent is lost before the answer is given.
    EXPECT_EQ(harness.book->questionPayload(request.id), payload.toolInput);
    EXPECT_EQ(harness.book->questionCorrelation(request.id), "HELD");
}

// Claude Code's request names no tool call, so its tool hook is matched to it by session, tool and
// input; a request of the older shape that names its call is settled by that name.
TEST(HookNormalisation, ASpooledRequestIsSettledByTheToolHookOfTheSameCall) {
    // The request is spooled first and the settler observed after it on the same harness. The
    // events listed are the settler's alone.
    struct Case {
        const char* request;
        const char* settler;
        std::vector<std::string> events;
    };
    // Spooled under "E1", the request gets the root's identifier followed by ":E1", the same form
    // a held request has.
    const std::string approval = rootID + ":E1";
    // The question's payloads belong to a session of their own. The description shortens only the
    // identifiers it knows to "root" and "child", so this one appears in full in the expected
    // lines.
    const std::string asker = "e9ace06b-9163-4a54-90d4-8c0f58b5cf63";
    const std::string question = asker + ":E1";
    // A call that ran and failed was still approved, so its failure hook gives "approved" and then
    // the failure. Only the denial hook gives "denied". The older shape names its call, and that
    // name takes the place of the spool key in the identifier: it ends in "toolu_01Bash", not
    // "E1".
    const std::vector<Case> cases = {
        {"permission-request-bash",
         "post-tool-use-rm",
         {"root unblocked " + approval + " approved", "root toolFinished Bash succeeded"}},
        {"permission-request-bash",
         "post-tool-use-failure-rm",
         {"root unblocked " + approval + " approved",
          "root toolFinished Bash failed: rm: cannot remove 'build': Permission denied"}},
        // A refused call hears nothing more: its refusal ends it.
        {"permission-request-bash",
         "permission-denied",
         {"root unblocked " + approval + " denied",
          "root toolFinished Bash failed: denied: Denied by the auto mode classifier"}},
        {"real/terminal-permission-request-ask-user-question",
         "real/terminal-post-tool-use-ask-user-question",
         {asker + " inputResolved " + question + " answered",
          asker + " toolFinished AskUserQuestion succeeded"}},
        {"permission-request-bash-older-shape",
         "post-tool-use-bash",
         {"root unblocked " + rootID + ":toolu_01Bash approved", "root toolFinished Bash succeeded"}},
    };
    for (const Case& row : cases) {
        NormaliserHarness harness;
        // The events of the request itself are dropped, since other tests cover them. The call is
        // made for what it leaves in the book.
        harness.spool(row.request, "E1");
        // The first observation gives two lines, the settlement and then the tool's finish.
        // Repeated, it gives only the finish, which is why one line fewer is expected below.
        EXPECT_EQ(describe(harness.observe(row.settler)), row.events)
            << row.request << " then " << row.settler;
        // Settled once: the same hook again finds nothing waiting.
        EXPECT_EQ(describe(harness.observe(row.settler)).size(), row.events.size() - 1) << row.request;
    }
}

// Each of the three hooks misses the waiting request by one part of the match: the input, the
// session or the tool. Dropping one of these from the comparison would settle the request wrongly
// and fail the last check.
TEST(HookNormalisation, ASpooledRequestIsNotSettledByAnotherCallsToolHook) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    harness.spool("permission-request-bash", "E1");
    // Another command, the same command of a subagent, and a hook without a tool.
    harness.observe("post-tool-use-bash");
    // Starts from the payload that does settle this request in the test above. Setting the agent
    // identifier moves the hook to the child's session and changes nothing else.
    hooks::HookPayload childHook = fixture("post-tool-use-rm");
    childHook.agentID = childID;
    harness.observe(childHook);
    hooks::HookPayload nameless = fixture("post-tool-use-rm");
    // The input still equals the waiting request's, so this shows that the input alone is not
    // enough for a match.
    nameless.toolName.reset();
    harness.observe(nameless);
    // The book is asked, and not the events, because the question is what still waits after all
    // three hooks together.
    EXPECT_EQ(harness.book->approvalCorrelation(ApprovalID{rootID + ":E1"}), "E1");
}

// Each spooled request is its own, however alike; the oldest is the one a tool hook ends first. A
// held request is answered on the socket, never by a tool hook.
TEST(HookNormalisation, SpooledRequestsOfOneTurnAreKeptApartAndSettledOldestFirst) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    // The held request comes first on purpose, which makes it the oldest of the three. If held
    // requests took part in this matching, the first tool hook below would settle it in place of
    // "E1".
    harness.hold("permission-request-bash", "HELD");
    // The same payload is spooled twice and differs only in its key. The description of a block
    // leaves out the identifier, so both give the same line, and the second is not dropped as a
    // repeat.
    const std::vector<std::string> first = describe(harness.spool("permission-request-bash", "E1"));
    const std::vector<std::string> second = describe(harness.spool("permission-request-bash", "E2"));
    EXPECT_EQ(first, (std::vector<std::string>{"root blocked rm -rf build"}));
    EXPECT_EQ(second, first);
    // Two entries in the book show that the second request did not overwrite the first.
    EXPECT_TRUE(harness.book->approvalCorrelation(ApprovalID{rootID + ":E1"}));
    EXPECT_TRUE(harness.book->approvalCorrelation(ApprovalID{rootID + ":E2"}));

    const std::vector<std::string> settled = {"root unblocked " + rootID + ":E1 approved",
                                              "root toolFinished Bash succeeded"};
    // With "E1" and "E2" waiting, the first hook ends "E1" and the next ends "E2". The third finds
    // no spooled request and reports only that the tool finished.
    EXPECT_EQ(describe(harness.observe("post-tool-use-rm")), settled);
    EXPECT_EQ(describe(harness.observe("post-tool-use-rm")),
              (std::vector<std::string>{"root unblocked " + rootID + ":E2 approved",
                                        "root toolFinished Bash succeeded"}));
    EXPECT_EQ(describe(harness.observe("post-tool-use-rm")),
              (std::vector<std::string>{"root toolFinished Bash succeeded"}));
    // The held request has outlived three hooks with the same session, tool and input.
    EXPECT_EQ(harness.book->approvalCorrelation(ApprovalID{rootID + ":HELD"}), "HELD");
}

// Three requests wait when the ending arrives: a held approval and a spooled question on the root,
// and a spooled approval on the child. The root's two must be settled whichever hook ends the turn
// or session, and the child's must stay.
TEST(HookNormalisation, TheEndOfATurnOrSessionSettlesEveryRequestOfThatSessionOnly) {
    for (const char* ending : {"stop", "stop-failure", "session-end"}) {
        NormaliserHarness harness;
        harness.observe("session-start-startup");
        // The key is passed straight to the normaliser to make a held request. A turn's end
        // settles those too, although a tool hook that merely looks alike does not.
        harness.normaliser.normalise(fixture("permission-request-bash"), Date{700'000'000}, "HELD-1",
                                     Delivery::live);
        harness.spool("permission-request-ask", "E1");
        // Introduces the child through a hook of its own before its request is spooled.
        harness.observe("pre-tool-use-subagent");
        hooks::HookPayload childRequest = fixture("permission-request-edit");
        // The agent identifier is what puts the request on the child's session, so its approval is
        // filed under the child's identifier and not the root's.
        childRequest.agentID = childID;
        harness.spool(childRequest, "E2");

        const std::vector<std::string> events = describe(harness.observe(ending));
        // The endings differ in how many events they add, so only a lower bound fits all three:
        // two settlements and at least one event of the ending itself. It also guards the two
        // indexes below.
        ASSERT_GE(events.size(), 3u) << ending;
        // Settlements come before the ending's own events, so a reader of the stream sees no
        // request outlive its turn or session. A turn's end does not tell how a request was
        // answered, hence "resolvedElsewhere" and neither "approved" nor "denied".
        EXPECT_EQ(events[0], "root unblocked " + rootID + ":HELD-1 resolvedElsewhere") << ending;
        EXPECT_EQ(events[1], "root inputResolved " + rootID + ":E1 resolvedElsewhere") << ending;
        // The child can go on working after its root's turn, so its request must still be in the
        // book.
        EXPECT_TRUE(harness.book->approvalCorrelation(ApprovalID{childID + ":E2"})) << ending;
    }
}

TEST(HookNormalisation, SessionEndForgetsTheSessionButKeepsItsTranscript) {
    NormaliserHarness harness;
    // The title is in place before the session starts, so it is reported with the start. This
    // gives the end of the session a remembered title to forget.
    harness.transcripts->title = "Parser tests";
    EXPECT_EQ(describe(harness.observe("session-start-startup")),
              (std::vector<std::string>{"root started observed", "root titled Parser tests"}));
    EXPECT_EQ(harness.book->roots(), (std::set<std::string>{rootID}));
    // The sweep is shown the root as live once, so that it has seen the session. Nothing has ended
    // yet, so it returns nothing.
    EXPECT_TRUE(harness.book->sweepLiveSessions(LiveSessionRegistry::Listing{.live = {rootID}}, {}).empty());

    EXPECT_EQ(describe(harness.observe("session-end")), (std::vector<std::string>{"root ended finished"}));
    EXPECT_TRUE(harness.book->roots().empty());
    // The transcript's path outlasts the session, so a lookup after the end can still find the
    // file.
    EXPECT_EQ(harness.book->rootAndTranscript(rootID).transcript, testing::rootTranscript);

    // Seen again, the session starts afresh and its title is reported again.
    EXPECT_EQ(describe(harness.observe("user-prompt-submit")),
              (std::vector<std::string>{"root started", "root turnStarted", "root titled Parser tests"}));
    // The sweep forgot it had listed the session: missing from the registry now ends nothing.
    const LiveSessionRegistry::Listing elsewhere{.live = {"other"}};
    // The root has been seen again since its end, yet it is absent from this listing. The sweep
    // runs twice so that neither a first absence nor a repeated one is reported as an end.
    EXPECT_TRUE(harness.book->sweepLiveSessions(elsewhere, {}).empty());
    EXPECT_TRUE(harness.book->sweepLiveSessions(elsewhere, {}).empty());
}

TEST(HookNormalisation, ASubagentIsStartedAndEndedOnItsOwnSessionBesideItsRoot) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    // One hook reports on two sessions: the child starts and begins its turn, and the root gains a
    // tool call that stands for the child's work.
    const std::vector<AgentEvent> start = harness.observe("subagent-start");
    EXPECT_EQ(describe(start), (std::vector<std::string>{"child started observed", "child turnStarted",
                                                         "root toolStarted Subagent conferring"}));
    // The child's start links it to the root through the parent identifier, and the hint tells it
    // from other subagents. It is the start of a new session, so the resume mark must be off.
    const SessionInfo& info = std::get<AgentEventKind::SessionStarted>(start[0].kind.value).info;
    EXPECT_EQ(info.parentSessionID, (SessionID{HarnessID{"claude-code"}, rootID}));
    EXPECT_EQ(info.displayHint, "Explore");
    EXPECT_EQ(info.startedAt, Date{700'000'000});
    EXPECT_FALSE(info.resume);

    // Known from its start, the child's own tool calls need no synthesised start.
    EXPECT_EQ(describe(harness.observe("pre-tool-use-subagent")),
              (std::vector<std::string>{"child toolStarted Glob reading"}));
    // Asked about the child, the book gives the root's transcript.
    EXPECT_EQ(harness.book->rootAndTranscript(childID).transcript, testing::rootTranscript);

    // Records the child's last words as already reported. The stop below therefore gives no output
    // line, while the test that settles a child's requests leaves this step out and does get one.
    harness.book->setSpoken(childID, "Found three call sites.");
    EXPECT_EQ(describe(harness.observe("subagent-stop")),
              (std::vector<std::string>{"child ended finished", "root toolFinished Subagent succeeded"}));
    // The first stop closed the root's call and forgot the child. A second one has no call to
    // finish and no output to report, and gives the same single child line as a stop for a child
    // that was not seen before.
    EXPECT_EQ(describe(harness.observe("subagent-stop")), (std::vector<std::string>{"child ended finished"}));
    // What the ended child last said is not kept.
    EXPECT_TRUE(harness.book->spokenChanged(childID, "Found three call sites."));
}

// Compared with the live hook, only the child's turn start is missing. Its start still counts as
// observed, and the root's call is still opened.
TEST(HookNormalisation, AReplayedSubagentStartStartsNoTurn) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    EXPECT_EQ(describe(harness.observe("subagent-start", Delivery::replayed)),
              (std::vector<std::string>{"child started observed", "root toolStarted Subagent conferring"}));
}

TEST(HookNormalisation, ASubagentStopSettlesTheChildsRequestsOnTheChildsSession) {
    NormaliserHarness harness;
    // No session start comes first, so this hook also brings a synthesised start of the root.
    // Those events are dropped, and from here both sessions are known.
    harness.observe("subagent-start");
    hooks::HookPayload childRequest = fixture("permission-request-edit");
    childRequest.agentID = childID;
    harness.spool(childRequest, "E1");
    harness.spool("permission-request-bash", "E2");
    // The order matters to whoever follows the child: its request is settled and its last words
    // are given while the session is still open. Then it ends, and only after that does the root's
    // call finish.
    EXPECT_EQ(describe(harness.observe("subagent-stop")),
              (std::vector<std::string>{"child unblocked " + childID + ":E1 resolvedElsewhere",
                                        "child output Found three call sites.", "child ended finished",
                                        "root toolFinished Subagent succeeded"}));
    // The root's own request is untouched, since the root's turn goes on after the subagent stops.
    EXPECT_TRUE(harness.book->approvalCorrelation(ApprovalID{rootID + ":E2"}));
}

// The book remembers the last title and text reported for a session, and a hook reports them again
// only when the transcript gives something different.
TEST(HookNormalisation, TitlesAndTextAreReportedOnlyWhenTheyChange) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    harness.transcripts->title = "Parser tests";
    // This text is available from here on, yet the prompts below do not report it. It first
    // appears with the tool call, while titles come with the prompts.
    harness.transcripts->latest = testing::assistantEntry("Running the tests first.");
    EXPECT_EQ(describe(harness.observe("user-prompt-submit")),
              (std::vector<std::string>{"root turnStarted", "root titled Parser tests"}));
    // The title is unchanged, so the second prompt gives only its turn. No title is made from the
    // prompt either, because the session already has a name.
    EXPECT_EQ(describe(harness.observe("user-prompt-submit")),
              (std::vector<std::string>{"root turnStarted"}));
    harness.transcripts->title = "Parser tests and fixes";
    EXPECT_EQ(describe(harness.observe("user-prompt-submit")),
              (std::vector<std::string>{"root turnStarted", "root titled Parser tests and fixes"}));

    // The tool call comes first and the text after it, although the transcript held the text
    // before.
    EXPECT_EQ(describe(harness.observe("pre-tool-use-bash")),
              (std::vector<std::string>{"root toolStarted Bash instrumenting",
                                        "root output Running the tests first."}));
    // The finish of the call reads the same text as its start and stays silent about it.
    EXPECT_EQ(describe(harness.observe("post-tool-use-bash")),
              (std::vector<std::string>{"root toolFinished Bash succeeded"}));
    harness.transcripts->latest = testing::assistantEntry("The tests pass.");
    EXPECT_EQ(describe(harness.observe("pre-tool-use-read")),
              (std::vector<std::string>{"root toolStarted Read reading", "root output The tests pass."}));
}

TEST(HookNormalisation, TranscriptLookupsUseTheSessionsOwnTranscript) {
    NormaliserHarness harness;
    harness.transcripts->latest = testing::assistantEntry("Looking.");
    // The child's hook runs before the root's, so a lookup in the wrong session's file would show
    // as a path out of place in the list below.
    harness.observe("pre-tool-use-subagent");
    harness.observe("pre-tool-use-bash");
    // Each call's start reads its counts and its words.
    EXPECT_EQ(harness.transcripts->pathsRead,
              (std::vector<std::string>{testing::childTranscript, testing::childTranscript,
                                        testing::rootTranscript, testing::rootTranscript}));
}

TEST(HookNormalisation, AStopFallsBackToTheTranscriptAndAHandoffReplyIsNotRepeated) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    // This is a separate field from the latest entry that the tool hooks read in the tests above.
    // It is what a stop turns to when its own message is blank.
    harness.transcripts->assistantText = testing::assistantEntry("From the transcript.");
    // The second stop finds the same text and reports the turn's end alone, so the transcript's
    // text is remembered just as text from a payload is.
    EXPECT_EQ(describe(harness.observe("stop-blank-message")),
              (std::vector<std::string>{"root turnEnded", "root output From the transcript."}));
    EXPECT_EQ(describe(harness.observe("stop-blank-message")), (std::vector<std::string>{"root turnEnded"}));

    const std::vector<AgentEvent> handoff = harness.observe("stop-handoff");
    ASSERT_EQ(handoff.size(), 1u);
    const OutputEntry& entry = std::get<AgentEventKind::CompletionHandoff>(handoff[0].kind.value).entry;
    // The entry carries the hook's event time as well as the text, and both are part of the
    // comparison.
    EXPECT_EQ(entry, testing::assistantEntry("Completed: the parser test.\nUnresolved: nothing.",
                                             Date{700'000'000}));
    // An ordinary stop that repeats the handoff's text word for word. Giving no output shows that
    // a handoff counts as the last thing said. The message is not blank, so the transcript's older
    // text is not used in its place.
    hooks::HookPayload stop = fixture("stop");
    stop.lastAssistantMessage = entry.text;
    EXPECT_EQ(describe(harness.observe(stop)), (std::vector<std::string>{"root turnEnded"}));
}

TEST(HookNormalisation, TelemetryFromTheStatusLineAndTheTranscriptIsReportedWhenItsFiguresChange) {
    NormaliserHarness harness;
    harness.observe("session-start-startup");
    // The same status line sent twice gives one telemetry event and then nothing at all, not even
    // an empty update.
    EXPECT_EQ(describe(harness.observe("status-line")), (std::vector<std::string>{"root telemetry"}));
    EXPECT_TRUE(describe(harness.observe("status-line")).empty());
    hooks::HookPayload larger = fixture("status-line");
    // One changed figure, the size of the window, is enough for a new report. The new value is
    // also needed below, to show that it outlasts an update that lacks it.
    larger.contextWindow->contextWindowSize = 1'000'000;
    EXPECT_EQ(describe(harness.observe(larger)), (std::vector<std::string>{"root telemetry"}));

    // These figures leave out the effort and the context limit, which only the status line has
    // supplied so far.
    harness.transcripts->telemetry = SessionTelemetry{.model = "claude-sonnet-4-5",
                                                      .contextUsed = 20'000,
                                                      .latest = TokenUsage{.input = 12, .output = 80},
                                                      .inputCounting = InputCounting::excludesCache,
                                                      .provenance = TelemetryProvenance::derived};
    const std::vector<AgentEvent> events = harness.observe("stop");
    ASSERT_EQ(describe(events), (std::vector<std::string>{"root turnEnded", "root telemetry",
                                                          "root output All tests pass now."}));
    // The two sources are merged field by field. The model and the tokens used come from the
    // transcript, while the effort "high" and the limit of 1'000'000 stay from the status line. A
    // field missing from the newer source does not erase what is known.
    const SessionTelemetry& merged = std::get<AgentEventKind::Telemetry>(events[1].kind.value).telemetry;
    EXPECT_EQ(merged.model, "claude-sonnet-4-5");
    EXPECT_EQ(merged.effort, "high");
    EXPECT_EQ(merged.contextLimit, 1'000'000);
    EXPECT_EQ(merged.contextUsed, 20'000);
    // The book keeps the merged figures, so the next comparison is made against all of them and
    // not against one source.
    EXPECT_EQ(harness.book->telemetry(rootID), merged);
}

TEST(HookNormalisation, AHeldStopIsAnsweredWithTheHandoffPromptOnlyWhenThePolicyGivesOne) {
    NormaliserHarness harness;
    // With no policy set, the stop is left to go ahead.
    EXPECT_EQ(harness.normaliser.stopDecision(fixture("stop")), hooks::HookDecision::defer());

    // Collects the sessions the policy was asked about. The policy holds it by reference, so it
    // has to be alive while the decisions below are made.
    std::vector<SessionID> asked;
    harness.book->setHandoffPolicy(CompletionHandoffPolicy([&asked](const SessionID& session) {
        asked.push_back(session);
        return session.native == rootID ? std::optional<std::string>("Prepare a handoff.") : std::nullopt;
    }));
    // A denied stop carries the policy's text as its reason, which is how the prompt for the
    // handoff reaches the agent.
    EXPECT_EQ(harness.normaliser.stopDecision(fixture("stop")),
              hooks::HookDecision::deny("Prepare a handoff."));
    // A stop that is itself the handoff is let through without asking the policy. Otherwise the
    // agent would be sent back for another handoff each time it delivered one.
    EXPECT_EQ(harness.normaliser.stopDecision(fixture("stop-handoff")), hooks::HookDecision::defer());
    // The policy is asked for the child but has no text for it, so its stop is deferred too. No
    // text means no handoff.
    hooks::HookPayload childStop = fixture("stop");
    childStop.agentID = childID;
    EXPECT_EQ(harness.normaliser.stopDecision(childStop), hooks::HookDecision::defer());
    // Three decisions were taken after the policy was set, but it was asked only twice: for the
    // root and for the child. The missing third entry shows that the handoff stop was decided
    // before the policy was reached.
    EXPECT_EQ(asked, (std::vector<SessionID>{{HarnessID{"claude-code"}, rootID},
                                             {HarnessID{"claude-code"}, childID}}));
}

TEST(HookNormalisation, TheSweepSettlesAndForgetsASessionItFoundEnded) {
    NormaliserHarness harness;
    // No session start is seen first. The request alone makes the root known, which is enough for
    // it to be settled later.
    harness.spool("permission-request-bash", "E1");
    harness.spool("permission-request-ask", "E2");
    // Only the two settlements are returned, the approval's and the question's, with no line for
    // the session's end.
    EXPECT_EQ(describe(harness.normaliser.settleSession(rootID, Date{700'000'900})),
              (std::vector<std::string>{"root unblocked " + rootID + ":E1 resolvedElsewhere",
                                        "root inputResolved " + rootID + ":E2 resolvedElsewhere"}));
    // Forgetting is a separate call that follows the settling. After both, the root is neither
    // known nor listed.
    harness.normaliser.forgetSession(rootID);
    EXPECT_FALSE(harness.book->isKnown(rootID));
    EXPECT_TRUE(harness.book->roots().empty());
}

namespace real {

// Payloads the Claude Code CLI wrote through our hooks in one print-mode run that asked for a
// Bash call; the permission request is from the run in which nobody answered it.
const std::string session = "9d5eaf14-47c6-4b4c-a9c5-9184f47832e6";

// The print-mode run is "run"; the sessions of the other runs go by their first eight characters.
std::string name(const std::string& line) {
    std::string named = line;
    // Replaces all occurrences, since a line can hold the identifier twice, once for the session
    // and once inside a request's identifier. The search starts again from the front each time and
    // comes to an end because "run" does not contain what is searched for.
    for (std::size_t at = named.find(session); at != std::string::npos; at = named.find(session))
        named.replace(at, session.size(), "run");
    for (const std::string other :
         {"8022839e-2c06-4a32-855b-bcf20e677b40", "715ffe28-26e1-4fa5-84fb-a123d0b2bba9",
          "a65a0a5b-f19a-4756-8f33-099d848248cc", "39db83a1-abee-4079-9704-5fc428b5228e",
          "5a83658b-93ac-4252-984b-925015c4260d", "a5f249662a319a951", "63c0925d-5e83-4adf-9100-ba55ca1c89be",
          "a1c3830a-1f03-4d03-be39-668cf78cd81b", "e9ace06b-9163-4a54-90d4-8c0f58b5cf63"}) {
        // The replacement is a shortened form of the text it replaces and so cannot match again,
        // which ends the loop. For example, "8022839e-2c06-4a32-855b-bcf20e677b40" becomes
        // "8022839e", and the subagent's "a5f249662a319a951" becomes "a5f24966".
        for (std::size_t at = named.find(other); at != std::string::npos; at = named.find(other))
            named.replace(at, other.size(), other.substr(0, 8));
    }
    return named;
}

// Shares its name with the describing function used above, so a test chooses the shortened form by
// writing the namespace. The inner call is qualified to reach the one for a single event.
std::vector<std::string> describe(const std::vector<AgentEvent>& events) {
    std::vector<std::string> lines;
    for (const AgentEvent& event : events) lines.push_back(name(testing::describe(event)));
    return lines;
}

}  // namespace real

TEST(HookNormalisation, TheRealCommandLineToolsPayloadsGiveTheirEvents) {
    // The payloads come from several runs, so the expected lines name different sessions and each
    // row needs its own start line. The subagent's rows show which session each hook belongs to:
    // its calls and requests go to the child, while its start and stop also involve the parent.
    const std::vector<FixtureCase> cases = {
        {"real/session-start", {"run started observed"}},
        {"real/user-prompt-submit", {"run started", "run turnStarted", "run titled Create the marker file."}},
        {"real/pre-tool-use-bash", {"run started", "run toolStarted Bash unclassified"}},
        {"real/permission-request-bash",
         {"run started", "run blocked touch /nonexistent/glim-fixture/project/marker"}},
        {"real/post-tool-use-bash", {"run started", "run toolFinished Bash succeeded"}},
        {"real/stop", {"run started", "run turnEnded", "run output Done."}},
        {"real/session-end", {"run started", "run ended finished"}},
        {"real/post-tool-use-failure-bash",
         {"8022839e started", "8022839e toolFinished Bash failed: Exit code 1"}},
        {"real/permission-denied-bash",
         {"715ffe28 started", "715ffe28 toolFinished Bash failed: denied: Classifier unavailable"}},
        {"real/cwd-changed",
         {"a65a0a5b started", "a65a0a5b moved file:///nonexistent/glim-fixture/project/sub"}},
        {"real/stop-failure",
         {"39db83a1 started",
          "39db83a1 errored Prompt is too long · the request is ~250000 tokens (limit 200000) but this "
          "conversation is only ~2500 tokens — the rest is system prompt, tool definitions, and attachment "
          "content. A single-exchange conversation cannot be compacted; reduce attached files/tools or start "
          "with less context."}},
        {"real/subagent-start",
         {"5a83658b started", "a5f24966 started observed", "a5f24966 turnStarted",
          "5a83658b toolStarted Subagent conferring"}},
        {"real/subagent-pre-tool-use-bash", {"a5f24966 started", "a5f24966 toolStarted Bash unclassified"}},
        {"real/subagent-permission-request-bash", {"a5f24966 started", "a5f24966 blocked touch sub-marker"}},
        {"real/subagent-stop", {"5a83658b started", "a5f24966 ended finished"}},
        {"real/pre-compact", {"63c0925d started", "63c0925d compactionStarted manual"}},
        {"real/session-start-compact", {"63c0925d compactionFinished"}},
        {"real/post-compact", {"63c0925d started", "63c0925d compactionFinished"}},
        {"real/status-line", {"a1c3830a started", "a1c3830a telemetry"}},
        {"real/notification-permission-prompt",
         {"e9ace06b started",
          "e9ace06b unknown Notification: no normalised event corresponds to this hook [Claude needs your "
          "permission]"}},
    };
    for (const FixtureCase& row : cases) {
        NormaliserHarness harness;
        EXPECT_EQ(real::describe(harness.observe(row.fixture)), row.events) << row.fixture;
    }
}

// Payloads Claude Code 2.1.358 sent through our hooks in two print-mode runs, "run" with its tools
// allowed and "asked" with its requests left to the tool. They add `model` and `context_window`
// to the tool hooks and Stop, which report the model and the window as the status line does.
TEST(HookNormalisation, ANewerReleasesPayloadsWithKeysUnknownToUsGiveTheirEvents) {
    // Where telemetry is reported it follows the tool or request event, and on a stop it stands
    // between the turn's end and the output. The prompt's row has none, and the check in the loop
    // below leaves that payload out for the same reason.
    const std::vector<FixtureCase> cases = {
        {"real-2.1.358/user-prompt-submit", {"run started", "run turnStarted", "run titled Tidy the notes."}},
        {"real-2.1.358/pre-tool-use-bash",
         {"run started", "run toolStarted Bash unclassified", "run telemetry"}},
        {"real-2.1.358/permission-request-bash",
         {"asked started", "asked blocked printf 'alpha\\nbeta\\n' > notes.txt", "asked telemetry"}},
        {"real-2.1.358/post-tool-use-bash",
         {"run started", "run toolFinished Bash succeeded", "run telemetry"}},
        {"real-2.1.358/post-tool-use-failure-bash",
         {"run started",
          "run toolFinished Bash failed: Exit code 2\nls: cannot access 'missing-folder': No such file or "
          "directory",
          "run telemetry"}},
        {"real-2.1.358/stop", {"run started", "run turnEnded", "run telemetry", "run output Done."}},
    };
    const auto named = [](const std::vector<AgentEvent>& events) {
        std::vector<std::string> lines;
        for (const AgentEvent& event : events) {
            std::string line = testing::describe(event);
            // The two runs have their own identifiers, and each is replaced by its word wherever
            // it occurs. They are plain character arrays here, so a string view supplies the
            // length to replace.
            for (const auto& [session, name] : {std::pair{"ea225fae-aec8-43dc-aed3-990258a41feb", "run"},
                                                std::pair{"b1230a09-cb4b-40c1-83f6-89203c16cc1c", "asked"}}) {
                for (std::size_t at = line.find(session); at != std::string::npos; at = line.find(session))
                    line.replace(at, std::string_view(session).size(), name);
            }
            lines.push_back(line);
        }
        return lines;
    };
    for (const FixtureCase& row : cases) {
        SCOPED_TRACE(row.fixture);
        // The file is read a second time as plain JSON to look at the keys as they were sent. The
        // checks below make sure that these payloads really have the added keys, so the rows
        // cannot pass on the older shape.
        const nlohmann::json sent = nlohmann::json::parse(std::ifstream(testing::fixturePath(row.fixture)));
        if (sent.value("hook_event_name", "") != "UserPromptSubmit") {
            EXPECT_TRUE(sent.contains("model")) << "not the newer shape";
            // A missing window yields an empty object here, so the row fails with a readable
            // message where a direct access would throw.
            EXPECT_TRUE(
                sent.value("context_window", nlohmann::json::object()).contains("context_window_size"));
        }
        NormaliserHarness harness;
        EXPECT_EQ(named(harness.observe(row.fixture)), row.events);
    }
}

// The real request carries no tool_use_id, so the tool hook that follows cannot name it: it ends
// the request that asked for the session's open call, which ran, so it was granted in Claude
// Code's prompt. Nothing is left for the turn's end, and nothing stays waiting once the session ends.
TEST(HookNormalisation, ARealSessionsRequestIsSettledByTheEndOfItsTurn) {
    NormaliserHarness harness;
    const hooks::HookPayload request = fixture("real/permission-request-bash");
    // States what the test depends on. If the payload named its call, the settlement below could
    // come from that name and would show nothing about matching by the open call.
    EXPECT_FALSE(request.toolUseID);
    harness.observe("real/session-start");
    harness.observe("real/user-prompt-submit");
    // Opens the call that the request then asks about. This is what lets the call's end settle a
    // held request below, while the held one in the oldest-first test, with no such hook before
    // it, stays waiting.
    harness.observe("real/pre-tool-use-bash");
    const std::vector<AgentEvent> blocked =
        harness.normaliser.normalise(request, Date{700'000'000}, "HELD", Delivery::live);
    // The session and its turn are known by now, so the request adds one event and no start.
    ASSERT_EQ(blocked.size(), 1u);
    const ApprovalRequest& approval = std::get<AgentEventKind::Blocked>(blocked[0].kind.value).request;
    EXPECT_TRUE(approval.answerable);
    EXPECT_EQ(approval.toolName, "Bash");
    EXPECT_EQ(approval.shellCommand, "touch /nonexistent/glim-fixture/project/marker");
    EXPECT_EQ(approval.id.rawValue, real::session + ":HELD");

    EXPECT_EQ(
        real::describe(harness.observe("real/post-tool-use-bash")),
        (std::vector<std::string>{"run unblocked run:HELD approved", "run toolFinished Bash succeeded"}));
    // The request is gone by the time the turn ends, so no settlement comes before the turn's end,
    // unlike a turn that ends with a request still waiting.
    EXPECT_EQ(real::describe(harness.observe("real/stop")),
              (std::vector<std::string>{"run turnEnded", "run output Done."}));
    EXPECT_EQ(real::describe(harness.observe("real/session-end")),
              (std::vector<std::string>{"run ended finished"}));
    // Both lookups come after the session's end: the request is no longer in the book, and neither
    // is the session.
    EXPECT_FALSE(harness.book->approvalCorrelation(approval.id));
    EXPECT_FALSE(harness.book->isKnown(real::session));
}

// A request refused in Claude Code's own prompt (or by print mode, which cannot ask) gets no hook
// of its end: the call that asked is taken as refused when its turn ends, the next prompt begins
// or the next call starts; one that ran reports its end and is left alone.
TEST(HookNormalisation, ACallRefusedInTheHarnessesOwnPromptEndsDeniedWithItsTurn) {
    // The hooks in "between" run after the request and their events are dropped. Only the events
    // of "next" are compared, so each row shows what that one hook brings about.
    struct Case {
        const char* what;
        std::vector<std::string> between;
        std::string next;
        std::vector<std::string> events;
    };
    // In the first three rows the call has not reported an end, so the next hook first settles the
    // request as denied and closes the call, and then adds its own events. The failure is a bare
    // "denied", because no hook gave a reason. In the last row the call's end came in between, so
    // the stop has nothing to refuse.
    const std::vector<Case> cases = {
        {"the turn ends",
         {},
         "real/stop",
         {"run unblocked run:E1 denied", "run toolFinished Bash failed: denied", "run turnEnded",
          "run output Done."}},
        {"the next prompt",
         {},
         "real/user-prompt-submit",
         {"run unblocked run:E1 denied", "run toolFinished Bash failed: denied", "run turnStarted"}},
        {"the next call",
         {},
         "real/pre-tool-use-bash",
         {"run unblocked run:E1 denied", "run toolFinished Bash failed: denied",
          "run toolStarted Bash unclassified"}},
        {"approved in the terminal",
         {"real/post-tool-use-bash"},
         "real/stop",
         {"run turnEnded", "run output Done."}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        NormaliserHarness harness;
        // The prompt, the call and the request are given in the order Claude Code sends them. The
        // call has to be open when the request arrives, or there would be no call to close as
        // denied.
        harness.observe("real/user-prompt-submit");
        harness.observe("real/pre-tool-use-bash");
        harness.spool(fixture("real/permission-request-bash"), "E1");
        for (const std::string& hook : row.between) harness.observe(hook);
        EXPECT_EQ(real::describe(harness.observe(row.next)), row.events);
    }
}

// Each hook runs as a process of its own, so a call granted in Claude Code's prompt can report its
// end after the next call's start; the transcript has recorded its start by then. It is not taken
// for refused, and its late end leaves the next call open for that call's own answer.
TEST(HookNormalisation, TheNextCallsStartBeforeTheEndOfACallGrantedInThePromptRefusesNeither) {
    NormaliserHarness harness;
    harness.observe("real/user-prompt-submit");
    harness.observe("real/pre-tool-use-bash");
    harness.spool(fixture("real/permission-request-bash"), "E1");
    // The transcript's answer for the first call is that it started, filed under that call's
    // identifier. Without it the next call's start would mean a refusal, as in the test above.
    harness.transcripts->callAnswers["toolu_test"] = {TranscriptAnswer::Answer::Kind::started, "toolu_test"};
    hooks::HookPayload next = fixture("real/pre-tool-use-bash");
    // A new identifier and a new input make this a different call from the first, since the
    // payload is otherwise the same.
    next.toolUseID = "toolu_next";
    next.toolInput = hooks::JSONObject{{"command", hooks::JSONValue{"touch two"}}};
    hooks::HookPayload nextRequest = fixture("real/permission-request-bash");
    // The second request gets the second call's input, so that it belongs to that call and not to
    // the first.
    nextRequest.toolInput = next.toolInput;

    // The request is approved but no finish is reported for the first call, which is still
    // running. Then the next call starts.
    EXPECT_EQ(
        real::describe(harness.observe(next)),
        (std::vector<std::string>{"run unblocked run:E1 approved", "run toolStarted Bash unclassified"}));
    // The late end finishes the first call only. Its request was settled above and is not settled
    // again.
    EXPECT_EQ(real::describe(harness.observe("real/post-tool-use-bash")),
              (std::vector<std::string>{"run toolFinished Bash succeeded"}));
    harness.spool(nextRequest, "E2");
    // The second call was still open when its request came, so the turn's end refuses that call.
    // Had the late end closed it by mistake, there would be no call left to report as denied.
    EXPECT_EQ(real::describe(harness.observe("real/stop")),
              (std::vector<std::string>{"run unblocked run:E2 denied", "run toolFinished Bash failed: denied",
                                        "run turnEnded", "run output Done."}));
}

// Handed back to Claude Code's prompt, a request comes again as the copy the relay spools: the
// agent has waited since it first asked, not since the hand-back. The next call waits afresh.
TEST(HookNormalisation, TheCopyOfARequestHandedBackWaitsFromWhenTheAgentFirstAsked) {
    NormaliserHarness harness;
    const hooks::HookPayload call = fixture("real-2.1.358/pre-tool-use-bash-refused");
    const hooks::HookPayload request = fixture("real-2.1.358/permission-request-bash-refused");
    // Gives the time of the first block among the events, or nothing when there is none. An empty
    // result is unequal to all dates, so a missing request fails the comparisons below.
    const auto askedAt = [&](const std::vector<AgentEvent>& events) {
        for (const AgentEvent& event : events)
            if (const auto* blocked = std::get_if<AgentEventKind::Blocked>(&event.kind.value))
                return std::optional(blocked->request.requestedAt);
        return std::optional<Date>();
    };
    harness.normaliser.normalise(call, Date{700'000'000}, std::nullopt, Delivery::live);
    // The first ask comes one second after the call and sets the waiting time at ...001.
    EXPECT_EQ(askedAt(harness.normaliser.normalise(request, Date{700'000'001}, "HELD", Delivery::live)),
              Date{700'000'001});
    // The copy has no correlation key but a spool key, and arrives at ...018. It keeps ...001, so
    // the 17 seconds during which the request was held still count as waiting.
    EXPECT_EQ(
        askedAt(harness.normaliser.normalise(request, Date{700'000'018}, std::nullopt, Delivery::live, "E1")),
        Date{700'000'001});
    // The same payload sent again counts as a new call and ends the link to the first ask, so the
    // request at ...031 is timed from its own arrival.
    harness.normaliser.normalise(call, Date{700'000'030}, std::nullopt, Delivery::live);
    EXPECT_EQ(askedAt(harness.normaliser.normalise(request, Date{700'000'031}, "NEXT", Delivery::live)),
              Date{700'000'031});
}

// A question held here but answered in Claude Code's own prompt keeps its hook waiting, and the
// call's end names no request; one refused there gets no hook at all. The question ends with its
// call: answered when the call returned, declined when the turn ended without it running.
TEST(HookNormalisation, AQuestionAnsweredOrRefusedInClaudeCodesPromptEndsWithItsCall) {
    const std::string session = "5d0e7a14-2c6b-4f39-8e51-9a3b7c2d4f60";
    struct Case {
        const char* what;
        std::vector<std::string> hooks;
        std::vector<std::string> events;
    };
    // In the first row the call's end answers the question, so the stop that follows adds only the
    // turn's end. In the second the stop comes with the call still open, and so declines the
    // question, closes the call and ends the turn.
    const std::vector<Case> cases = {
        {"answered",
         {"real-2.1.358/post-tool-use-ask", "real-2.1.358/stop"},
         {"ask inputResolved ask:HELD answered", "ask toolFinished AskUserQuestion succeeded",
          "ask turnEnded"}},
        {"refused",
         {"real-2.1.358/stop"},
         {"ask inputResolved ask:HELD declined", "ask toolFinished AskUserQuestion failed: declined",
          "ask turnEnded"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        NormaliserHarness harness;
        harness.observe("real-2.1.358/pre-tool-use-ask");
        // The key makes it a held question, whose identifier ends in ":HELD". That ending is how
        // the expected lines recognise it.
        harness.normaliser.normalise(fixture("real-2.1.358/permission-request-ask"), Date{700'000'000},
                                     "HELD", Delivery::live);
        std::vector<std::string> seen;
        for (const std::string& name : row.hooks) {
            hooks::HookPayload hook = fixture(name);
            // Puts the hook on the session that asked. A hook on another session would settle
            // nothing here.
            hook.sessionID = session;
            for (const AgentEvent& event : harness.observe(hook)) {
                std::string line = describe(event);
                for (std::size_t at = line.find(session); at != std::string::npos; at = line.find(session))
                    line.replace(at, session.size(), "ask");
                // The stop's output is left out, since what the agent said last has no bearing on
                // how the question ended.
                if (line.find(" output ") == std::string::npos) seen.push_back(line);
            }
        }
        // The lines of all the row's hooks are gathered into one list, so the comparison covers
        // which hook settled the question as well as how.
        EXPECT_EQ(seen, row.events);
    }
}

// Replayed at the program's start, a call's hooks come after its transcript recorded the answer
// given in Claude Code's prompt, which live the call's follower reads as it is written: a refused
// call ends denied at once, and its turn when the refusal stopped it; a granted one runs on; one
// denied from here ends as that answer ended it. Live, the hook comes before any answer, and the
// follower reads it.
TEST(HookNormalisation, AReplayedCallEndsAsItsTranscriptRecordsItsAnswer) {
    using Answer = TranscriptAnswer::Answer;
    // The answer, the stopped turn and the denial given here are three separate things the
    // transcript may hold about the call. An empty answer means that none is recorded yet. The
    // last field has a default, so rows without such a denial can leave it out.
    struct Case {
        const char* what;
        Delivery delivery;
        std::optional<Answer::Kind> answer;
        bool stoppedTurn;
        std::vector<std::string> events;
        std::optional<std::string> deniedHere{};
    };
    // The first row and the live one hold the same transcript: replayed, it ends the call and the
    // turn, and live it changes nothing. Of the denials given here, the standard text of the
    // approval queue is reduced to a bare "denied", while a reason of the user's own, "Keep the
    // logs.", is added after it.
    const std::vector<Case> cases = {
        {"refused without an instruction",
         Delivery::replayed,
         Answer::Kind::refused,
         true,
         {"run toolStarted Bash unclassified", "run toolFinished Bash failed: denied",
          "run turnEnded aborted"}},
        {"refused with an instruction",
         Delivery::replayed,
         Answer::Kind::refused,
         false,
         {"run toolStarted Bash unclassified", "run toolFinished Bash failed: denied"}},
        {"granted", Delivery::replayed, Answer::Kind::started, false, {"run toolStarted Bash unclassified"}},
        {"not answered yet", Delivery::replayed, std::nullopt, false, {"run toolStarted Bash unclassified"}},
        {"live", Delivery::live, Answer::Kind::refused, true, {"run toolStarted Bash unclassified"}},
        {"denied from here",
         Delivery::replayed,
         std::nullopt,
         false,
         {"run toolStarted Bash unclassified", "run toolFinished Bash failed: denied"},
         "Denied from the approval queue."},
        {"denied from here with a reason",
         Delivery::replayed,
         std::nullopt,
         false,
         {"run toolStarted Bash unclassified", "run toolFinished Bash failed: denied: Keep the logs."},
         "Keep the logs."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        NormaliserHarness harness;
        hooks::HookPayload call = fixture("real-2.1.358/pre-tool-use-bash-refused");
        // Moves the call to the session that the shortening function prints as "run", so that the
        // lines match the table.
        call.sessionID = real::session;
        // The transcript's records are filed by call. The key must be the identifier that the
        // payload carries, or the lookup would find nothing and the row would test an unanswered
        // call.
        if (row.answer) harness.transcripts->callAnswers["toolu_test_1"] = {*row.answer, "toolu_test_1"};
        if (row.stoppedTurn) harness.transcripts->stoppedTurns.insert("toolu_test_1");
        if (row.deniedHere) harness.transcripts->hookDenials["toolu_test_1"] = *row.deniedHere;
        std::vector<std::string> seen;
        // Drops the start, the telemetry and the output, which come with the payload but say
        // nothing about how the call ended.
        for (const std::string& line : real::describe(harness.observe(call, row.delivery)))
            if (line != "run started" && line != "run telemetry" &&
                line.find(" output ") == std::string::npos)
                seen.push_back(line);
        EXPECT_EQ(seen, row.events);
    }
}

// The relay spools a request it still held when the program quit, after the call's own hooks; replayed,
// a request whose answer the transcript holds is not asked again, and the next turn's end settles
// nothing: a question answered in the prompt, an approval refused there. One with no answer recorded
// still waits.
TEST(HookNormalisation, AReplayedRequestWhoseAnswerTheTranscriptHoldsIsNotAskedAgain) {
    using Answer = TranscriptAnswer::Answer;
    // The hooks in "callEnd" run between the call and the late request. "asked" tells whether the
    // request should be reported, and therefore also whether the stop has something to settle.
    struct Case {
        const char* what;
        std::string call;
        std::vector<std::string> callEnd;
        std::string request;
        std::optional<Answer::Kind> answer;
        bool asked;
    };
    // The entry "another call" is not a payload's name but a marker for the loop below, which
    // builds that hook itself. It covers a session whose open call is no longer the one the
    // request belongs to.
    const std::vector<Case> cases = {
        {"a question answered",
         "real-2.1.358/pre-tool-use-ask",
         {"real-2.1.358/post-tool-use-ask"},
         "real-2.1.358/permission-request-ask",
         Answer::Kind::started,
         false},
        {"a question answered, the session gone on to another call",
         "real-2.1.358/pre-tool-use-ask",
         {"real-2.1.358/post-tool-use-ask", "another call"},
         "real-2.1.358/permission-request-ask",
         Answer::Kind::started,
         false},
        {"an approval refused",
         "real-2.1.358/pre-tool-use-bash-refused",
         {},
         "real-2.1.358/permission-request-bash-refused",
         Answer::Kind::refused,
         false},
        {"a question not answered yet",
         "real-2.1.358/pre-tool-use-ask",
         {},
         "real-2.1.358/permission-request-ask",
         std::nullopt,
         true},
    };
    // Counts requests that were made together with requests that were settled. The same count thus
    // serves both checks below: one for a request asked, and one for a request ended.
    const auto requests = [](const std::vector<AgentEvent>& events) {
        return std::count_if(events.begin(), events.end(), [](const AgentEvent& event) {
            return std::holds_alternative<AgentEventKind::Blocked>(event.kind.value) ||
                   std::holds_alternative<AgentEventKind::InputRequested>(event.kind.value) ||
                   std::holds_alternative<AgentEventKind::Unblocked>(event.kind.value) ||
                   std::holds_alternative<AgentEventKind::InputResolved>(event.kind.value);
        });
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        NormaliserHarness harness;
        const hooks::HookPayload call = fixture(row.call);
        // The answer is filed under the identifier taken from the payload, so it cannot drift from
        // the call it belongs to.
        if (row.answer) harness.transcripts->callAnswers[*call.toolUseID] = {*row.answer, *call.toolUseID};
        harness.observe(call, Delivery::replayed);
        for (const std::string& end : row.callEnd) {
            if (end != "another call") {
                harness.observe(end, Delivery::replayed);
                continue;
            }
            // Built from another run's payload, so the session and the transcript are replaced to
            // make it the next call of the same session.
            hooks::HookPayload next = fixture("real-2.1.358/pre-tool-use-bash");
            next.sessionID = call.sessionID;
            next.transcriptPath = call.transcriptPath;
            next.toolUseID = "toolu_next";
            harness.observe(next, Delivery::replayed);
        }
        // The request arrives last, after the hooks of its own call, and is marked as replayed
        // like them.
        const std::vector<AgentEvent> asked = harness.spool(fixture(row.request), "E1", Delivery::replayed);
        EXPECT_EQ(requests(asked), row.asked ? 1 : 0) << ::testing::PrintToString(describe(asked));
        hooks::HookPayload stop = fixture("real-2.1.358/stop");
        stop.sessionID = call.sessionID;
        stop.transcriptPath = call.transcriptPath;
        // The stop is delivered live. A request that was asked must now be settled exactly once.
        // One that was suppressed must give nothing, which shows that it was not left waiting
        // unseen.
        const std::vector<AgentEvent> settled = harness.observe(stop);
        EXPECT_EQ(requests(settled), row.asked ? 1 : 0) << ::testing::PrintToString(describe(settled));
    }
}

// The same for a question: the copy the relay spools of one handed back to Claude Code's prompt
// waits from the held question's ask; a question only ever asked in the prompt waits from its own.
TEST(HookNormalisation, TheCopyOfAQuestionHandedBackWaitsFromWhenTheAgentAsked) {
    // Does for questions what the helper above does for approvals, and an empty result again fails
    // the comparison.
    const auto askedAt = [](const std::vector<AgentEvent>& events) {
        for (const AgentEvent& event : events)
            if (const auto* asked = std::get_if<AgentEventKind::InputRequested>(&event.kind.value))
                return std::optional(asked->request.requestedAt);
        return std::optional<Date>();
    };
    const hooks::HookPayload request = fixture("real-2.1.358/permission-request-ask");
    {
        // The inner scope keeps this harness, with its held question, apart from the second half,
        // which must start without one.
        NormaliserHarness harness;
        harness.observe("real-2.1.358/pre-tool-use-ask");
        EXPECT_EQ(askedAt(harness.normaliser.normalise(request, Date{700'000'001}, "HELD", Delivery::live)),
                  Date{700'000'001});
        // The copy comes 44 seconds after the held question and still carries the first time,
        // ...001.
        EXPECT_EQ(askedAt(harness.normaliser.normalise(request, Date{700'000'045}, std::nullopt,
                                                       Delivery::live, "E1")),
                  Date{700'000'001});
    }
    NormaliserHarness harness;
    harness.observe("real-2.1.358/pre-tool-use-ask");
    // No held question came before this one, so there is no earlier time to keep and its own
    // arrival at ...060 counts.
    EXPECT_EQ(
        askedAt(harness.normaliser.normalise(request, Date{700'000'060}, std::nullopt, Delivery::live, "E2")),
        Date{700'000'060});
}

// As Claude Code 2.1.328 sends it from an interactive session: no tool use identifier, so the
// held request's correlation key is all that names the question.
TEST(HookNormalisation, ARealQuestionRequestAsksItsQuestionsAnswerably) {
    NormaliserHarness harness;
    const hooks::HookPayload payload = fixture("real/permission-request-ask-user-question");
    const std::vector<AgentEvent> events =
        harness.normaliser.normalise(payload, Date{700'000'000}, "HELD", Delivery::live);
    // The session is unknown until now, so its start comes first and the question is at index 1.
    // The word "answerable" appears because the request is held. The question observed without a
    // key in the first table lacks it.
    ASSERT_EQ(describe(events),
              (std::vector<std::string>{payload.sessionID + " started",
                                        payload.sessionID + " inputRequested 2 questions answerable"}));
    const InputRequest& request = std::get<AgentEventKind::InputRequested>(events[1].kind.value).request;
    EXPECT_EQ(request.id, InputRequestID{payload.sessionID + ":HELD"});
    EXPECT_TRUE(request.blocking);
    // The payload has no separate name for a question, so its full text serves as the identifier
    // as well as the prompt. Only the second question allows several choices, which shows that the
    // setting is read for each one. Free text is allowed for both.
    const std::vector<InputRequest::Question> expected = {
        {.id = "Which database should the cache use?",
         .header = "Cache",
         .prompt = "Which database should the cache use?",
         .options = {{"SQLite", "One file, no server"}, {"Redis", "A separate server"}},
         .allowsMultiple = false,
         .allowsFreeText = true},
        {.id = "Which checks should run?",
         .header = "Checks",
         .prompt = "Which checks should run?",
         .options = {{"Unit", "The unit tests"}, {"Lint", "The linters"}},
         .allowsMultiple = true,
         .allowsFreeText = true},
    };
    EXPECT_EQ(request.questions, expected);
    // The input is found under an identifier built from the correlation key, so the answer can be
    // given even though the call has no name.
    EXPECT_EQ(harness.book->questionPayload(request.id), payload.toolInput);
}

}  // namespace
}  // namespace glim::claude

namespace glim::claude {
namespace {

// Describes the events with the long identifiers replaced by words. The two runs below have
// identifiers of their own, but both leads become "lead" and both subagents "helper", so one
// function serves both tests.
std::vector<std::string> lead(const std::vector<AgentEvent>& events) {
    std::vector<std::string> lines;
    for (const AgentEvent& event : events) {
        std::string line = testing::describe(event);
        for (const auto& [id, name] : {std::pair{"eeb7dfc5-12cd-41e1-8072-0c9fe7e8c1df", "lead"},
                                       std::pair{"acf6f6181b3454841", "helper"},
                                       std::pair{"0e3f1829-a068-4fcc-9123-abea3dc8de81", "lead"},
                                       std::pair{"a86df0d36b06a10a7", "helper"}})
            for (std::size_t at = line.find(id); at != std::string::npos; at = line.find(id))
                line.replace(at, std::string_view(id).size(), name);
        lines.push_back(line);
    }
    return lines;
}

// A print-mode run of Claude Code 2.1.358 whose lead handed "Mark the tree" to a subagent: no
// title record is written, the subagent's start names only its type, and its task is named only
// in the call that started it.
TEST(HookNormalisation, ALeadIsNamedByItsPromptAndASubagentByItsTaskAndItsReportIsKept) {
    NormaliserHarness harness;
    // The transcript has no title to give, so the session is named by the text of its first
    // prompt.
    EXPECT_EQ(lead(harness.observe("real-2.1.358/user-prompt-submit-lead")),
              (std::vector<std::string>{"lead started", "lead turnStarted",
                                        "lead titled Mark the tree with a helper."}));
    // Besides opening the lead's call, this hook leaves behind the task's text, from which the
    // subagent gets its title in the next step.
    EXPECT_EQ(lead(harness.observe("real-2.1.358/pre-tool-use-agent")),
              (std::vector<std::string>{"lead toolStarted Agent conferring", "lead telemetry"}));
    // The lead's Agent call stands for the subagent it starts: no second call names it again.
    EXPECT_EQ(lead(harness.observe("real-2.1.358/subagent-start")),
              (std::vector<std::string>{"helper started observed", "helper titled Mark the tree",
                                        "helper turnStarted"}));
    // Only the helper's lines appear. The lead's Agent call has not reported its own return in
    // this run, so it is not finished here, unlike the background launch in the next test.
    EXPECT_EQ(lead(harness.observe("real-2.1.358/subagent-stop")),
              (std::vector<std::string>{"helper output The tree is marked.", "helper ended finished"}));

    // A later prompt leaves the name alone; Claude Code's own title replaces it.
    hooks::HookPayload again = fixture("real-2.1.358/user-prompt-submit-lead");
    // The text is changed so that the prompt would give a different title if prompts could rename
    // a session.
    again.prompt = "And the other tree.";
    EXPECT_EQ(lead(harness.observe(again)), (std::vector<std::string>{"lead turnStarted"}));
    // A title from the transcript ranks above one made from a prompt, so it is reported although
    // the session already has a name.
    harness.transcripts->title = "Tree marking";
    EXPECT_EQ(lead(harness.observe(again)),
              (std::vector<std::string>{"lead turnStarted", "lead titled Tree marking"}));
}

// An interactive run of Claude Code 2.1.358, whose Agent call launches its subagent in the
// background and returns at once: the call is the subagent's one activity, named by its task, and
// it ends when the subagent stops, not when it returns.
TEST(HookNormalisation, ASubagentLaunchedInTheBackgroundIsItsLeadsOneCallUntilItStops) {
    NormaliserHarness harness;
    // Keeps only the lines about tool calls. Starts, titles and telemetry come with the same hooks
    // and are covered elsewhere.
    const auto calls = [](const std::vector<std::string>& lines) {
        std::vector<std::string> kept;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                     [](const std::string& line) { return line.find(" tool") != std::string::npos; });
        return kept;
    };
    EXPECT_EQ(calls(lead(harness.observe("real-2.1.358/pre-tool-use-agent-background"))),
              (std::vector<std::string>{"lead toolStarted Agent conferring"}));
    // The return of the launching call gives no finish. Reporting one here would show the
    // subagent's work as done when it has only begun.
    EXPECT_EQ(calls(lead(harness.observe("real-2.1.358/post-tool-use-agent-background"))),
              std::vector<std::string>{});
    // The subagent's start opens no second call on the lead, even though the first has already
    // returned.
    EXPECT_EQ(calls(lead(harness.observe("real-2.1.358/subagent-start-background"))),
              std::vector<std::string>{});
    // The finish names "Agent", the tool the call was opened with, and not "Subagent", which is
    // used when no such call was seen before the subagent started.
    EXPECT_EQ(calls(lead(harness.observe("real-2.1.358/subagent-stop-background"))),
              (std::vector<std::string>{"lead toolFinished Agent succeeded"}));
}

TEST(HookNormalisation, APromptNamesItsSessionByItsFirstLineCutToATitlesLength) {
    const std::string longLine(100, 'x');
    // Blank lines at the front are skipped and the spaces around the first line with text are
    // removed. The line of 100 characters is cut to 80, and an ellipsis is added after them. A
    // prompt of nothing but white space starts a turn without a title, and a task notification
    // starts no turn at all.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"\n\n  Fix the parser  \nthen run the tests", {"root turnStarted", "root titled Fix the parser"}},
        {longLine, {"root turnStarted", "root titled " + std::string(80, 'x') + "\u2026"}},
        {"   \n\t", {"root turnStarted"}},
        {"<task-notification>\n<task-id>a1</task-id>\n</task-notification>",
         {"root unknown UserPromptSubmit: task notification, not a user turn"}},
    };
    for (const auto& [prompt, events] : cases) {
        SCOPED_TRACE(prompt);
        NormaliserHarness harness;
        // With the session already started, the compared lines hold only what the prompt itself
        // brings.
        harness.observe("session-start-startup");
        hooks::HookPayload submitted = fixture("user-prompt-submit");
        submitted.prompt = prompt;
        EXPECT_EQ(describe(harness.observe(submitted)), events);
    }
}

// The first turn shows its model and window at once: Claude Code 2.1.358 names them on every
// tool hook, and the transcript's counts are read once a call is done.
TEST(HookNormalisation, AFirstTurnReportsItsModelAndContextBeforeItEnds) {
    NormaliserHarness harness;
    harness.observe("real-2.1.358/user-prompt-submit");
    const std::vector<AgentEvent> started = harness.observe("real-2.1.358/pre-tool-use-bash");
    // The telemetry is the last event of the hook. This is asserted because the next line reads
    // the last event as telemetry and would throw for another kind.
    ASSERT_EQ(describe(started).back(), "ea225fae-aec8-43dc-aed3-990258a41feb telemetry");
    // The transcript has given no figures yet, so the model, the effort and the limit can only
    // have come from the hooks' own payloads.
    const SessionTelemetry& named = std::get<AgentEventKind::Telemetry>(started.back().kind.value).telemetry;
    EXPECT_EQ(named.model, "claude-opus-5-6");
    EXPECT_EQ(named.effort, "medium");
    EXPECT_EQ(named.contextLimit, 1'000'000);

    // Set only after the call has started, so these counts first become visible when the call
    // finishes.
    harness.transcripts->telemetry = SessionTelemetry{.model = "claude-opus-5-6",
                                                      .contextUsed = 7'600,
                                                      .latest = TokenUsage{.input = 12, .output = 80},
                                                      .inputCounting = InputCounting::excludesCache,
                                                      .provenance = TelemetryProvenance::derived};
    const std::vector<AgentEvent> finished = harness.observe("real-2.1.358/post-tool-use-bash");
    ASSERT_EQ(describe(finished).back(), "ea225fae-aec8-43dc-aed3-990258a41feb telemetry");
    const SessionTelemetry& counted =
        std::get<AgentEventKind::Telemetry>(finished.back().kind.value).telemetry;
    // The tokens used come from the transcript and the limit from the hook. Both are needed for
    // the percentage: 7'600 of 1'000'000 is 0.76 percent. It is compared with a tolerance because
    // it is a floating-point result.
    EXPECT_EQ(counted.contextUsed, 7'600);
    EXPECT_EQ(counted.contextLimit, 1'000'000);
    EXPECT_NEAR(*counted.contextUsedPercent(), 0.76, 1e-9);
    // The one event is the start of the tool call. The figures are the same as at the last report,
    // so no telemetry follows it.
    EXPECT_TRUE(describe(harness.observe("real-2.1.358/pre-tool-use-bash")).size() == 1)
        << "unchanged figures repeat nothing";
}

// The step's counts may be written before its call is announced: they are read then, not only
// once the call (which may wait on the owner) is done.
TEST(HookNormalisation, ACallThatStartsReadsTheCountsAlreadyWritten) {
    // The counts must be read whether the call is announced by its tool hook or by its permission
    // request. The latter can come from a session not seen before, as it does here.
    for (const std::string announced :
         {"real-2.1.358/pre-tool-use-bash", "real-2.1.358/permission-request-bash"}) {
        SCOPED_TRACE(announced);
        NormaliserHarness harness;
        harness.observe("real-2.1.358/user-prompt-submit");
        // In place before the call is announced, where the test above sets it afterwards. If the
        // counts were read only at the end of a call, the checks below would find none.
        harness.transcripts->telemetry = SessionTelemetry{.model = "claude-opus-5-6",
                                                          .contextUsed = 7'600,
                                                          .inputCounting = InputCounting::excludesCache,
                                                          .provenance = TelemetryProvenance::derived};
        const std::vector<AgentEvent> started = harness.observe(announced);
        // On failure the last line is printed, which shows what came in place of the telemetry.
        // The check also protects the access below, which throws if the last event is of another
        // kind.
        ASSERT_TRUE(describe(started).back().ends_with(" telemetry")) << describe(started).back();
        const SessionTelemetry& counted =
            std::get<AgentEventKind::Telemetry>(started.back().kind.value).telemetry;
        EXPECT_EQ(counted.contextUsed, 7'600);
        // The transcript's figures have no limit, so this value comes from the announcing payload,
        // and one event carries both sources.
        EXPECT_EQ(counted.contextLimit, 1'000'000);
    }
}

}  // namespace
}  // namespace glim::claude
