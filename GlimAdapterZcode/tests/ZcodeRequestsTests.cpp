/*
 * Checks how permission hooks become approvals or questions, who may answer them and what settles
 * them. A hook that was only observed yields a request that cannot be answered, while one with a
 * correlation id yields an answerable request that the adapter holds. Held requests end through
 * their tool's completion, their session's Stop or the abandonment of their connection, so the
 * later tests send hooks in sequence to one adapter. The adapter runs without a decision server
 * here, so attempts to answer are checked by the error they raise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlimAdapterZcode/tests/ZcodeFixtures.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim::zcode {
namespace {

using testing::kindNames;
using testing::kindsOf;
using testing::observed;
using testing::payload;
using testing::requested;
using testing::sessionID;
using Kind = AgentEventKind;
using Names = std::vector<std::string>;

// Contains two values of the wrong type, "yes" for multiSelect and 3 for a description. Neither
// makes the question invalid: the first reads as false and the second as no description.
const nlohmann::json validQuestions = {{"questions",
                                        {{{"question", "Which database?"},
                                          {"header", "Storage"},
                                          {"multiSelect", "yes"},
                                          {"options",
                                           {{{"label", "SQLite"}, {"description", "one file"}},
                                            {{"label", "Postgres"}, {"description", 3}}}}}}}};

class ZcodeRequestsTest : public ::testing::Test, protected testing::ZcodeAdapterFixture {
protected:
    // Demands exactly one Blocked event and throws otherwise. A hook that became a question
    // instead of an approval therefore fails the test here.
    ApprovalRequest blocked(const hooks::HookSource::Item& item) const {
        const auto found = kindsOf<Kind::Blocked>(events(item));
        if (found.size() != 1) throw std::runtime_error("expected one blocked event");
        return found[0].request;
    }
    // Turns an AdapterError into its case for comparison, and gives nullopt if nothing was thrown.
    // Other exceptions pass through and fail the test.
    static std::optional<AdapterError::Case> failure(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const AdapterError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

TEST_F(ZcodeRequestsTest, ASpoolRequestCannotBeAnsweredButASocketRequestIsOffered) {
    const nlohmann::json bash = payload(
        "PermissionRequest",
        {{"tool_name", "Bash"}, {"tool_use_id", "toolu_1"}, {"tool_input", {{"command", "rm -rf build"}}}});
    const ApprovalRequest spooled = blocked(observed(bash));
    EXPECT_FALSE(spooled.answerable);
    // Without a correlation id the request is named by its session and tool call.
    EXPECT_EQ(spooled.id.rawValue, sessionID + ":toolu_1");
    EXPECT_EQ(spooled.shellCommand, "rm -rf build");
    EXPECT_EQ(spooled.operation, "rm -rf build");
    // Nothing waits on a connection for a request known from the spool alone.
    EXPECT_FALSE(adapter().canAnswer(PendingRequest{spooled}));
    // The same condition seen through the other entry point: canAnswer says no, and trying anyway
    // reports the request as no longer pending.
    EXPECT_EQ(failure([&] { adapter().resolveApproval({ApprovalDecision::Approve{}}, spooled, {}); }),
              AdapterError::Case{AdapterError::RequestNoLongerPending{spooled.id}});

    const ApprovalRequest live = blocked(requested(bash, "CORR-1"));
    EXPECT_TRUE(live.answerable);
    // The same hook body now gets its id from the correlation id, although the tool_use_id
    // "toolu_1" is still in it.
    EXPECT_EQ(live.id.rawValue, sessionID + ":CORR-1");
    EXPECT_TRUE(adapter().canAnswer(PendingRequest{live}));
    // The source runs no decision server here: the answer fails and the request stays held.
    EXPECT_EQ(failure([&] { adapter().passThrough(PendingRequest{live}, {}); }),
              AdapterError::Case{AdapterError::RequestNoLongerPending{live.id}});
    // Still true after the failed attempt, so a failure to deliver does not use up the request.
    EXPECT_TRUE(adapter().canAnswer(PendingRequest{live}));
}

TEST_F(ZcodeRequestsTest, QuestionsThatParseAreAskedAndAnyFlawMakesThemAnApproval) {
    const auto questions = kindsOf<Kind::InputRequested>(events(requested(
        payload("PermissionRequest", {{"tool_name", "AskUserQuestion"}, {"tool_input", validQuestions}}),
        "Q-1")));
    ASSERT_EQ(questions.size(), 1u);
    const InputRequest& asked = questions[0].request;
    EXPECT_TRUE(asked.answerable);
    EXPECT_TRUE(asked.blocking);
    ASSERT_EQ(asked.questions.size(), 1u);
    // The question's text serves as its id, since the input has no id field.
    EXPECT_EQ(asked.questions[0].id, "Which database?");
    EXPECT_EQ(asked.questions[0].header, "Storage");
    EXPECT_FALSE(asked.questions[0].allowsMultiple);
    EXPECT_TRUE(asked.questions[0].allowsFreeText);
    // The option with the unusable description is kept, just without one.
    EXPECT_EQ(asked.questions[0].options,
              (std::vector<InputRequest::Option>{{"SQLite", "one file"}, {"Postgres", std::nullopt}}));
    // Being answerable does not mean that any answer is accepted: the empty InputAnswer below is
    // refused with ResolutionUnavailable.
    EXPECT_TRUE(adapter().canAnswer(PendingRequest{asked}));
    EXPECT_EQ(failure([&] { adapter().answerInput(asked, InputAnswer{}, {}); }),
              AdapterError::Case{AdapterError::ResolutionUnavailable{ZcodeAdapter::harnessID()}});

    // One flaw each: no questions in the list, an option without a label, an empty question text,
    // no options, and no "questions" field at all. None may be dropped silently, so each must
    // still come out as an approval.
    const std::vector<nlohmann::json> flawed = {
        {{"questions", nlohmann::json::array()}},
        {{"questions", {{{"question", "Pick"}, {"options", {{{"description", "no label"}}}}}}}},
        {{"questions", {{{"question", ""}, {"options", {{{"label", "a"}}}}}}}},
        {{"questions", {{{"question", "Pick"}, {"options", nlohmann::json::array()}}}}},
        nlohmann::json::object(),
    };
    int index = 0;
    for (const nlohmann::json& input : flawed) {
        const ApprovalRequest approval =
            blocked(observed(payload("PermissionRequest", {{"tool_name", "AskUserQuestion"},
                                                           {"tool_use_id", "ask" + std::to_string(index++)},
                                                           {"tool_input", input}})));
        EXPECT_EQ(approval.toolName, "AskUserQuestion") << input.dump();
        // With no command or description to show, the tool's name describes the operation.
        EXPECT_EQ(approval.operation, "AskUserQuestion") << input.dump();
    }
}

TEST_F(ZcodeRequestsTest, ApprovalsCarryWhatTheCardShows) {
    const ApprovalRequest own = blocked(observed(
        payload("PermissionRequest", {{"tool_name", "Bash"},
                                      {"tool_use_id", "w"},
                                      {"tool_input", {{"command", "make"}, {"workdir", "/other"}}}})));
    // The command is withheld because it would run in "/other" and not in the session's working
    // directory, "/tmp".
    EXPECT_EQ(own.shellCommand, std::nullopt);

    // Two file sections, an update and an addition, so the parser must split the patch to find
    // both.
    const std::string patch =
        "*** Begin Patch\n*** Update File: /r/a.c\n@@\n-x\n+y\n*** Add File: /r/b.c\n+z\n"
        "*** End Patch";
    const ApprovalRequest patched = blocked(observed(
        payload("PermissionRequest", {{"tool_name", "ApplyPatch"},
                                      {"tool_use_id", "p"},
                                      {"tool_input", {{"path", "/r/a.c"}, {"patch_text", patch}}}})));
    // "/r/a.c" appears both as the input's path and inside the patch but is listed once; "/r/b.c"
    // is known from the patch alone.
    EXPECT_EQ(patched.filePaths, (std::vector<std::string>{"/r/a.c", "/r/b.c"}));
    ASSERT_TRUE(patched.proposedChanges);
    EXPECT_EQ(patched.proposedChanges->size(), 2u);

    const ApprovalRequest described = blocked(observed(
        payload("PermissionRequest",
                {{"tool_name", "Frob"}, {"tool_use_id", "d"}, {"tool_input", {{"description", "Tidy"}}}})));
    // The input's description is preferred to the tool's name, "Frob".
    EXPECT_EQ(described.operation, "Tidy");
    const ApprovalRequest bare = blocked(observed(payload("PermissionRequest", {{"tool_use_id", "e"}})));
    // Neither a tool name nor an input is given, so a fixed text fills the card.
    EXPECT_EQ(bare.operation, "unknown operation");

    struct Surface {
        std::string session;
        std::string text;
    };
    // The session id is cut to its first 8 characters: "0123456789" shows as "01234567", while the
    // shorter "abc" stays whole.
    for (const Surface& one :
         {Surface{"abc", "ZCode session abc"}, Surface{"0123456789", "ZCode session 01234567"}}) {
        const ApprovalRequest request = blocked(
            observed(payload("PermissionRequest", {{"session_id", one.session}, {"tool_use_id", "s"}})));
        ASSERT_TRUE(request.whereToGo);
        EXPECT_EQ(request.whereToGo->surface, one.text);
    }
}

TEST_F(ZcodeRequestsTest, HeldRequestsAreSettledByTheirToolsCompletionOrTheirSessionsStop) {
    events(observed(payload("PermissionRequest", {{"tool_name", "Bash"}, {"tool_use_id", "t1"}})));
    const std::vector<AgentEvent> done =
        events(observed(payload("PostToolUse", {{"tool_name", "Bash"}, {"tool_use_id", "t1"}})));
    // The request is settled before the tool's own event. That the tool ran at all implies that
    // somebody approved it.
    EXPECT_EQ(kindNames(done), (Names{"unblocked", "Bash"}));
    EXPECT_EQ(kindsOf<Kind::Unblocked>(done)[0].resolution,
              ApprovalResolution{ApprovalResolution::Approved{}});
    // The request was released by the first completion, so a repeated one settles nothing.
    EXPECT_EQ(
        kindNames(events(observed(payload("PostToolUse", {{"tool_name", "Bash"}, {"tool_use_id", "t1"}})))),
        Names{"Bash"});

    events(observed(
        payload("PermissionRequest",
                {{"tool_name", "AskUserQuestion"}, {"tool_use_id", "q1"}, {"tool_input", validQuestions}})));
    // Even a failed completion settles the question as answered.
    const std::vector<AgentEvent> answered = events(
        observed(payload("PostToolUseFailure", {{"tool_name", "AskUserQuestion"}, {"tool_use_id", "q1"}})));
    ASSERT_EQ(kindsOf<Kind::InputResolved>(answered).size(), 1u);
    EXPECT_EQ(kindsOf<Kind::InputResolved>(answered)[0].resolution,
              InputResolution{InputResolution::Answered{}});

    // Holds two approvals and one question in the main session and one approval in another, so
    // that the Stop has something to settle and something to leave alone.
    for (const char* key : {"a", "b"})
        events(observed(payload("PermissionRequest", {{"tool_name", "Bash"}, {"tool_use_id", key}})));
    events(observed(
        payload("PermissionRequest",
                {{"tool_name", "AskUserQuestion"}, {"tool_use_id", "c"}, {"tool_input", validQuestions}})));
    events(observed(payload("PermissionRequest",
                            {{"session_id", "other"}, {"tool_name", "Bash"}, {"tool_use_id", "d"}})));
    const std::vector<AgentEvent> stopped = events(observed(payload("Stop")));
    // The three requests are settled in the order they arrived, ahead of the turn's end. The other
    // session's request is not among them.
    EXPECT_EQ(kindNames(stopped), (Names{"unblocked", "unblocked", "input resolved", "turn ended"}));
    for (const auto& unblocked : kindsOf<Kind::Unblocked>(stopped))
        EXPECT_EQ(unblocked.resolution, ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}});
    const std::vector<AgentEvent> otherStopped = events(observed(payload("Stop", {{"session_id", "other"}})));
    ASSERT_EQ(kindsOf<Kind::Unblocked>(otherStopped).size(), 1u);
    // The other request was still held and falls only to the Stop of its own session.
    EXPECT_EQ(kindsOf<Kind::Unblocked>(otherStopped)[0].id.rawValue, "other:d");
}

TEST_F(ZcodeRequestsTest, ARequestOfASessionWhoseIdHoldsAColonStaysWithThatSession) {
    // The ids become "a:b:t" and, for the live one, "a:b:LIVE". Both begin with "a:", so matching
    // them by the prefix of session "a" would settle them wrongly.
    events(observed(payload("PermissionRequest", {{"session_id", "a:b"}, {"tool_use_id", "t"}})));
    events(requested(payload("PermissionRequest", {{"session_id", "a:b"}, {"tool_name", "Bash"}}), "LIVE"));
    // A Stop of "a" is another session's.
    EXPECT_TRUE(kindsOf<Kind::Unblocked>(events(observed(payload("Stop", {{"session_id", "a"}})))).empty());

    // An abandonment names only the correlation id, so the session must come from the request the
    // adapter holds.
    const std::vector<AgentEvent> abandoned =
        events(hooks::HookSource::Item{hooks::HookSource::Item::Abandoned{"LIVE"}});
    ASSERT_EQ(abandoned.size(), 1u);
    EXPECT_EQ(abandoned[0].session, (SessionID{ZcodeAdapter::harnessID(), "a:b"}));
    EXPECT_EQ(kindsOf<Kind::Unblocked>(abandoned)[0].resolution,
              ApprovalResolution{ApprovalResolution::Relinquished{}});
    // No hook caused this event, so there is no native kind to report.
    EXPECT_EQ(abandoned[0].nativeKind, std::nullopt);
    // The request is gone after the first abandonment, so a second one gives no event.
    EXPECT_TRUE(events(hooks::HookSource::Item{hooks::HookSource::Item::Abandoned{"LIVE"}}).empty());

    const std::vector<AgentEvent> stopped = events(observed(payload("Stop", {{"session_id", "a:b"}})));
    // Only the spooled request is left, since the live one was already relinquished.
    ASSERT_EQ(kindsOf<Kind::Unblocked>(stopped).size(), 1u);
    EXPECT_EQ(kindsOf<Kind::Unblocked>(stopped)[0].id.rawValue, "a:b:t");
}

}  // namespace
}  // namespace glim::zcode
