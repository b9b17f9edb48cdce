/*
 * Follows one held request from the hook that brings it, through the moment its connection closes,
 * to the transcript record that ends it. The test plays Claude Code's part: it relays the tool
 * call, holds the request's socket itself, closes it, and later appends recorded lines to the
 * transcript. In between it tries the queue's keys, two owner statuses and pass-through, and after
 * each of these steps confirms that the request is still listed with no outcome. Every case builds
 * its own home directory and runtime, so nothing carries over from the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/tests/ClaudeFixtures.hpp"
#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimHookTransport/Decision/DecisionWire.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimTesting/RelayedHook.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using namespace std::chrono_literals;

// The limit for a single socket operation or snapshot wait, not a fixed delay: a wait ends as soon
// as its condition holds.
constexpr std::chrono::milliseconds patience = 20s;

// A hook payload Claude Code 2.1.358 sent.
nlohmann::json captured(const std::string& name) {
    return nlohmann::json::parse(claude::testing::fixtureText("hooks/real-2.1.358/" + name + ".json"));
}

// The lines of a transcript Claude Code 2.1.358 wrote, each with its line feed.
std::string transcriptLines(const std::string& file, const std::vector<std::size_t>& wanted) {
    std::istringstream lines(claude::testing::fixtureText("transcripts/real-2.1.358/" + file));
    std::vector<std::string> all;
    // Reading a line strips its line feed, so it is put back to keep every chosen line a complete
    // record.
    for (std::string line; std::getline(lines, line);) all.push_back(line + "\n");
    std::string chosen;
    // Indexes count from 0 and the lines are joined in the order asked for, so {0, 1} gives the
    // first two. An index past the end throws instead of quietly yielding less.
    for (const std::size_t index : wanted) chosen += all.at(index);
    return chosen;
}

// The relay as Claude Code runs it for a held request: connected, the payload sent, waiting.
sys::UnixSocket park(const std::string& socket, const nlohmann::json& payload) {
    // The message is one line: dump without indentation writes none of its own line breaks and
    // escapes those inside strings, so the added line feed marks the end. The open socket goes
    // back to the caller, and destroying it is what lets go of the request.
    sys::UnixSocket relay = sys::UnixSocket::connect(socket, patience);
    relay.writeAll(payload.dump() + "\n", patience);
    return relay;
}

hooks::HookDecision answerOn(sys::UnixSocket& relay) {
    const sys::LineRead read = relay.readLine(4096, patience);
    // Any read that does not yield a whole line, a time-out for instance, counts as a prompt, so
    // the caller still has a decision to compare.
    if (read.status != sys::LineRead::Status::line) return hooks::HookDecision::prompt();
    return hooks::parseDecisionWire(read.text).decision();
}

// Returns a copy, which stays usable after the snapshot is gone. An empty result means that the
// request is no longer waiting.
std::optional<PendingRequest> pending(const Snapshot& snapshot, const PendingRequestID& id) {
    for (const PendingRequest& request : snapshot.pendingRequests())
        if (request.id() == id) return request;
    return std::nullopt;
}

// The counterpart of pending: a request that has ended is expected to be missing there and to have
// its outcome here. An empty result means that no end has been recorded for it.
std::optional<RequestOutcome> outcomeOf(const Snapshot& snapshot, const PendingRequestID& id) {
    for (const CompletedRequest& completed : snapshot.outcomeHistory->records)
        if (completed.id().request == id) return completed.outcome;
    return std::nullopt;
}

// Claude Code lets go of a held hook once its own prompt was answered, and writes the answer to
// the session's transcript a moment later. Until then the request is listed answered in its
// terminal: the queue offers no key for it, owner status Away or Off and pass-through leave it
// alone, and it ends as the record says, the session never unknown. Each status and pass-through
// is seen to act, on another session's request asked after it.
TEST(ClaudeCodeLetGo, ARequestLetGoBeforeItsRecordWaitsForItUntouched) {
    struct Case {
        const char* what;
        const char* call;
        const char* request;
        const char* transcript;
        std::vector<std::size_t> record;
        RequestOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"question answered",
         "pre-tool-use-ask",
         "permission-request-ask",
         "terminal-questions.jsonl",
         {2},
         RequestOutcome::answered},
        {"question refused",
         "pre-tool-use-ask",
         "permission-request-ask",
         "terminal-questions.jsonl",
         {0, 1},
         RequestOutcome::declined},
        {"approval refused",
         "pre-tool-use-bash-refused",
         "permission-request-bash-refused",
         "terminal-answers.jsonl",
         {0},
         RequestOutcome::denied},
        {"approval granted",
         "pre-tool-use-bash-refused",
         "permission-request-bash-refused",
         "terminal-answers.jsonl",
         {3},
         RequestOutcome::approved},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        glim::testing::TemporaryDirectory home{"glim-letgo"};
        glim::testing::ScopedEnvironment variables;
        // The variable is removed as well, so that a value set on the machine running the test
        // cannot lead the adapter to a directory outside the temporary home.
        variables.isolateHome(home.path()).unset("CLAUDE_CONFIG_DIR");
        Configuration configuration;
        configuration.stateDirectoryPath = home.path("state");
        configuration.enabledAdapters = {"claude-code"};
        testing::RealRuntime running(configuration);
        ASSERT_TRUE(running.claudeCode());
        const claude::ClaudeCodeAdapter::Settings& settings = running.claudeCode()->settings();
        // The transcript exists but is empty when the hooks name it, so the answer cannot be found
        // there until the test appends it. Both payloads have their recorded path replaced by this
        // one below.
        const std::string transcript = home.write("transcript.jsonl", "");
        nlohmann::json call = captured(row.call);
        nlohmann::json request = captured(row.request);
        call["transcript_path"] = request["transcript_path"] = transcript;
        const SessionID session{HarnessID{"claude-code"}, request["session_id"].get<std::string>()};

        // Once set, this stays set. It is updated for each snapshot a wait looks at, so a state
        // that was unknown only briefly still fails the check at the end.
        bool unknown = false;
        const auto until = [&](const std::function<bool(const Snapshot&)>& done) {
            return running.snapshotWhere(
                [&](const Snapshot& snapshot) {
                    for (const SharedValue<Agent>& agent : snapshot.agents)
                        if (agent->id == session)
                            unknown = unknown || std::holds_alternative<AgentState::Unknown>(
                                                     snapshot.shownState(*agent).value);
                    return done(snapshot);
                },
                patience);
        };

        glim::testing::relayHook(settings.spoolPath, settings.socketPath, call.dump(), "claude-code");
        // The spool is read apart from the socket: the call is seen to start before its request comes.
        ASSERT_TRUE(until([&](const Snapshot& snapshot) {
            return std::any_of(snapshot.agents.begin(), snapshot.agents.end(),
                               [&](const SharedValue<Agent>& agent) {
                                   return agent->id == session && agent->currentCall.has_value();
                               });
        })) << "the call never started";
        // Held in an optional so that the test can close the connection at a moment of its
        // choosing, by resetting it.
        std::optional<sys::UnixSocket> relay = park(settings.socketPath, request);
        const std::optional<Snapshot> asked = until([&](const Snapshot& snapshot) {
            // Exactly one request is wanted, which makes taking the front one below unambiguous.
            // Its ID then finds it again once other sessions have requests in the list.
            const std::vector<PendingRequest> requests = snapshot.pendingRequests();
            return requests.size() == 1 && requests.front().answerable();
        });
        ASSERT_TRUE(asked) << "the held request never reached the store";
        const PendingRequestID id = asked->pendingRequests().front().id();

        // Closes the socket without having read an answer, as happens when Claude Code gives up
        // its held hook.
        relay.reset();
        const std::optional<Snapshot> letGo = until([&](const Snapshot& snapshot) {
            // The request must still be listed: one that vanished when its connection closed would
            // fail here.
            const std::optional<PendingRequest> shown = pending(snapshot, id);
            return shown && shown->answeredInTerminal();
        });
        ASSERT_TRUE(letGo) << "the request let go is not shown answered in its terminal";
        EXPECT_FALSE(pending(*letGo, id)->answerable());

        // No key reaches it, and trying one leaves it as it is.
        const std::vector<QueueItem> items = running.queue->refresh();
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const QueueItem& queued) { return queued.id() == id; });
        ASSERT_NE(item, items.end());
        EXPECT_FALSE(item->canResolveHere);
        EXPECT_FALSE(item->canPassThroughHere);
        EXPECT_FALSE(item->canApproveHere() || item->canAnswerHere() || item->allowsOneTapApproval());
        // decideSelected acts on the selection, so the request has to be selected for the refusal
        // to be about this one.
        running.queue->select(id);
        // A question is tried with an answer and an approval with a denial, so each kind gets an
        // action that fits it, and both have to report that no resolution is available.
        const ResolutionOutcome tried =
            item->isQuestion() ? running.queue->submitAnswer(*item)
                               : running.queue->decideSelected(
                                     {ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
        EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::ResolutionUnavailable>(tried.value));
        EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::ResolutionUnavailable>(
            running.queue->passThrough(*item).value));

        // Each of them answers the other session's request, and not this one.
        struct Step {
            const char* what;
            OwnerStatus status;
            bool passThrough;
            hooks::HookDecision answer;
        };
        // The pass-through step keeps the owner available, so the reply to the other session comes
        // from pass-through and not from a status. The two status steps leave pass-through alone.
        const std::vector<Step> steps = {
            {"away", OwnerStatus::away, false, hooks::HookDecision::deny("")},
            {"off", OwnerStatus::off, false, hooks::HookDecision::deny("")},
            {"pass-through", OwnerStatus::available, true, hooks::HookDecision::defer()},
        };
        int others = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            nlohmann::json other = captured("permission-request-bash");
            // The counter supplies the last digit, running from 1 to 3, so each step has a session
            // of its own and the ID keeps its length.
            other["session_id"] = "0f6c2a9e-0000-4000-8000-00000000000" + std::to_string(++others);
            other["transcript_path"] = home.write("other-" + std::to_string(others) + ".jsonl", "");
            const SessionID otherSession{HarnessID{"claude-code"}, other["session_id"].get<std::string>()};
            // Asked while the owner is available, so that only the step answers it.
            running.owner->setStatus(OwnerStatus::available);
            sys::UnixSocket otherRelay = park(settings.socketPath, other);
            ASSERT_TRUE(until([&](const Snapshot& snapshot) {
                const std::vector<PendingRequest> requests = snapshot.pendingRequests();
                return std::any_of(requests.begin(), requests.end(), [&](const PendingRequest& waiting) {
                    // Matching on the session is necessary because the request let go of is still
                    // in the list too.
                    return waiting.session() == otherSession && waiting.answerable();
                });
            })) << "the other session's request never reached the store";
            running.owner->setStatus(step.status);
            if (step.passThrough) {
                // Set for both sessions: for the first to show that its request is left alone, for
                // the other to show that pass-through does act.
                running.owner->setPassthrough(session, true);
                running.owner->setPassthrough(otherSession, true);
            }
            const hooks::HookDecision answered = answerOn(otherRelay);
            // Compares the kind of decision and not its content, so the empty reason in the table
            // matches a denial with any reason.
            EXPECT_EQ(answered.value.index(), step.answer.value.index());
            // Taken after the other session got its answer, so the step is known to have acted by
            // the time the first request is checked.
            const Snapshot now = running.runtime.store()->snapshot();
            const std::optional<PendingRequest> still = pending(now, id);
            ASSERT_TRUE(still) << "the request let go was ended before its record";
            EXPECT_TRUE(still->answeredInTerminal());
            EXPECT_EQ(outcomeOf(now, id), std::nullopt);
        }

        // The temporary stream is closed at the end of the statement, which writes the lines out
        // before the wait begins. Append mode adds to the file the adapter was already told about.
        std::ofstream(transcript, std::ios::app) << transcriptLines(row.transcript, row.record);
        const std::optional<Snapshot> ended = until([&](const Snapshot& snapshot) {
            // Both halves are needed: the request has left the list, and an outcome has been
            // recorded for it.
            return !pending(snapshot, id) && outcomeOf(snapshot, id).has_value();
        });
        ASSERT_TRUE(ended) << "the record did not end the request";
        EXPECT_EQ(outcomeOf(*ended, id), row.outcome);
        EXPECT_FALSE(unknown) << "the session read unknown";
    }
}

}  // namespace
}  // namespace glim::adapters
