/*
 * Runs the hook relay against each state the application's socket can be in, and checks the three
 * places where the outcome shows: the printed reply, the request that reached the application, and
 * the record left in the spool. The main test crosses a table of events with a table of situations
 * and takes the expected outcome from one function per event. Another test feeds input that must
 * leave no trace on the socket or in the spool. The last runs the relay inside the test process,
 * so that it can hand over a dialect with a short time-out.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimHookTransport/Decision/AntigravityHookDialect.hpp"
#include "GlimHookTransport/Decision/DecisionServer.hpp"
#include "GlimHookTransport/Relay/HookRelay.hpp"
#include "GlimHookTransport/tests/DecisionTestSupport.hpp"
#include "GlimHookTransport/tests/RelaySupport.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

using namespace glim::hooks::testing;

// What the application does with the relay's connection.
enum class Peer { noSocket, unreachable, answers, closesUnanswered };

// The decision matters only when the peer answers; for closesUnanswered it stays empty, and that
// emptiness is what the answering side is given. noSocket means that no --socket argument is
// passed at all, unreachable that the path is passed but nothing listens there.
struct Situation {
    const char* name;
    Peer peer;
    std::optional<HookDecision> decision{};
};

// A reduced record lacks the tool's arguments and the process stamps. An answeredLive record is a
// whole one that also carries the "answered_live" member.
enum class Record { none, whole, reduced, answeredLive };

// `asked` is checked only where a server runs; in the other situations it is false for
// completeness.
struct Expected {
    std::string printed;
    Record record;
    bool asked;
};

// The event is spliced in unescaped, so it must be plain text. Each event gets a tool call,
// whether or not it needs one, so that whole records can be told from reduced ones by the
// arguments; transcriptPath serves the same end inside glim_native.
std::string antigravityPayload(const std::string& event) {
    return R"({"hookEventName":")" + event +
           R"(","conversationId":"5b8f4a52-8d0e-4f57-9a3c-1f2e3d4c5b6a","cwd":"/srv/app","modelName":"gemini-3-pro",)"
           R"("continuationActive":false,"toolCall":{"name":"run_command","args":{"CommandLine":"rm -rf build",)"
           R"("toolSummary":"clean"},"id":"call-7"},"transcriptPath":"/home/u/t.jsonl"})";
}

// The names are more than labels: toolGate and stopHook look decisions up by them, and a renamed
// entry would fall through to their last return. The first reason holds quotes and an accented
// letter, so escaping is covered end to end.
const std::vector<Situation>& situations() {
    static const std::vector<Situation> all = {
        {"no socket", Peer::noSocket},
        {"unreachable", Peer::unreachable},
        {"allow", Peer::answers, HookDecision::allow()},
        {"allow with input", Peer::answers, HookDecision::allow(JSONObject{})},
        {"deny with reason", Peer::answers, HookDecision::deny("Not the build \"folder\" \xC3\xA9")},
        {"deny without reason", Peer::answers, HookDecision::deny()},
        {"defer", Peer::answers, HookDecision::defer()},
        {"prompt", Peer::answers, HookDecision::prompt()},
        {"closed unanswered", Peer::closesUnanswered},
    };
    return all;
}

// A request that got no decision leaves a reduced record, whatever the cause; one that was
// answered leaves none. Only an unreachable socket turns the reply into "force_ask".
Expected toolGate(const Situation& situation) {
    const auto ask = R"({"decision":"ask"})";
    switch (situation.peer) {
        case Peer::noSocket:
            return {ask, Record::reduced, false};
        case Peer::unreachable:
            return {R"({"decision":"force_ask"})", Record::reduced, false};
        case Peer::closesUnanswered:
            return {ask, Record::reduced, true};
        case Peer::answers:
            break;
    }
    const std::string name = situation.name;
    if (name == "allow") return {R"({"decision":"auto_approve"})", Record::none, true};
    if (name == "deny with reason")
        return {R"({"decision":"deny","reason":"Not the build \"folder\" \u00e9"})", Record::none, true};
    if (name == "deny without reason")
        return {R"({"decision":"deny","reason":"Denied in Glimagents."})", Record::none, true};
    if (name == "prompt") return {R"({"decision":"force_ask"})", Record::none, true};
    // Left over are defer and the allow with input, which both hand the question back to the tool.
    return {ask, Record::none, true};
}

// Unlike the tool gate, a stop is recorded in full in every situation, and an answer only adds the
// mark that it was given live.
Expected stopHook(const Situation& situation) {
    switch (situation.peer) {
        case Peer::noSocket:
        case Peer::unreachable:
            return {"{}", Record::whole, false};
        case Peer::closesUnanswered:
            return {"{}", Record::whole, true};
        case Peer::answers:
            break;
    }
    const std::string name = situation.name;
    if (name == "deny with reason")
        return {R"({"decision":"continue","reason":"Not the build \"folder\" \u00e9"})", Record::answeredLive,
                true};
    if (name == "deny without reason")
        return {R"({"decision":"continue","reason":"Denied in Glimagents."})", Record::answeredLive, true};
    // Allow, defer and prompt all let the stop happen, so they print the same empty object.
    return {"{}", Record::answeredLive, true};
}

// `event` is the name sent in; `relayName` is the one expected both in the application's request
// and in the spool.
struct EventCase {
    std::string event;
    std::string relayName;
    Expected (*expected)(const Situation&);
};

// Four events in nine situations make 36 runs of the helper, each with its own directory so that
// no record or socket carries over.
TEST(AntigravityRelayProcess, EveryEventAndAnswerPrintsAntigravitysReplyAndSpoolsItsRecord) {
    const std::vector<EventCase> events = {
        {"PreToolUse", "PermissionRequest", toolGate},
        {"Stop", "Stop", stopHook},
        {"SessionStart", "SessionStart",
         [](const Situation&) {
             // The situation is ignored: this event is never asked about, even when a server
             // stands ready to answer.
             return Expected{"{}", Record::whole, false};
         }},
        {"PermissionRequest", "Antigravity.PermissionRequest",
         [](const Situation&) {
             return Expected{R"({"decision":"ask"})", Record::whole, false};
         }},
    };
    for (const EventCase& eventCase : events) {
        for (const Situation& situation : situations()) {
            SCOPED_TRACE(eventCase.event + ", " + situation.name);
            const Expected expected = eventCase.expected(situation);
            glim::testing::TemporaryDirectory directory{"glim-agy-relay"};
            const std::string spool = directory.path("events/antigravity.jsonl");
            const std::string socketPath = directory.path("antigravity.sock");
            std::vector<std::string> arguments = {"hook-relay", "--dialect", "antigravity", "--spool", spool};
            if (situation.peer != Peer::noSocket) arguments.insert(arguments.end(), {"--socket", socketPath});

            // Declared outside the branch so that both live on while the helper runs. The server
            // is started before the helper, or the relay could find nobody listening.
            std::optional<DecisionServer> server;
            std::future<std::optional<HookRequest>> arrival;
            if (situation.peer == Peer::answers || situation.peer == Peer::closesUnanswered) {
                server.emplace(socketPath);
                auto stream = std::make_shared<DecisionServer::Events>(server->start());
                arrival = answerFirstRequest(*server, stream, situation.decision);
            }

            const sys::ProcessResult result = runHelper(arguments, antigravityPayload(eventCase.event));
            EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
            EXPECT_EQ(result.standardOutput, expected.printed);
            EXPECT_EQ(result.standardError, "");

            if (server) {
                if (expected.asked) {
                    const std::optional<HookRequest> request = arrival.get();
                    // Stops the test before the dereferences below when no request came.
                    ASSERT_TRUE(request.has_value()) << "the relay never asked";
                    EXPECT_EQ(request->payload.hookEventName, eventCase.relayName);
                    EXPECT_EQ(request->payload.sessionID, "5b8f4a52-8d0e-4f57-9a3c-1f2e3d4c5b6a");
                }
                server->stop();
                // Here the server is stopped before the future is read: no request is expected,
                // and until the server ends one could still be waited for.
                if (!expected.asked) {
                    EXPECT_FALSE(arrival.get().has_value()) << "an observed event was asked";
                }
            }

            const std::vector<nlohmann::json> records = spoolRecords(spool);
            if (expected.record == Record::none) {
                EXPECT_TRUE(records.empty());
                continue;
            }
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].contains("answered_live"), expected.record == Record::answeredLive);
            const nlohmann::json& payload = records[0].at("payload");
            EXPECT_EQ(payload.at("hook_event_name"), eventCase.relayName);
            EXPECT_EQ(payload.at("session_id"), "5b8f4a52-8d0e-4f57-9a3c-1f2e3d4c5b6a");
            EXPECT_EQ(payload.at("cwd"), "/srv/app");
            EXPECT_EQ(payload.at("model"), "gemini-3-pro");
            if (expected.record == Record::reduced) {
                // These literals name PreToolUse because only the tool gate expects a reduced
                // record. The comparison is of the whole object, so a leftover toolCall or
                // transcriptPath would fail it.
                EXPECT_EQ(payload.at("glim_native"),
                          nlohmann::json::parse(R"({"hookEventName":"PreToolUse","conversationId":)"
                                                R"("5b8f4a52-8d0e-4f57-9a3c-1f2e3d4c5b6a","cwd":"/srv/app",)"
                                                R"("modelName":"gemini-3-pro"})"));
                for (const char* absent : {"tool_input", "tool_use_id", "stop_hook_active", "glim_process_id",
                                           "glim_process_started_at"})
                    EXPECT_FALSE(payload.contains(absent)) << absent;
            } else {
                EXPECT_EQ(payload.at("tool_input").at("CommandLine"), "rm -rf build");
                EXPECT_EQ(payload.at("glim_native").at("transcriptPath"), "/home/u/t.jsonl");
                // The input holds no such member, so its presence shows that the relay added it.
                EXPECT_TRUE(payload.at("glim_process_id").is_number_integer());
            }
        }
    }
}

TEST(AntigravityRelayProcess, InternalRunsAndUnusablePayloadsGetTheFallbackAndSpoolNothing) {
    glim::testing::TemporaryDirectory directory{"glim-agy-relay"};
    const std::string spool = directory.path("antigravity.jsonl");
    const std::string socketPath = directory.path("antigravity.sock");
    // A bare listener is enough, because nothing should ever connect; it accepts nothing until all
    // the runs are over.
    sys::UnixListener listener = sys::UnixListener::listen(socketPath);
    const std::vector<std::string> arguments = {"hook-relay", "--dialect", "antigravity", "--spool",
                                                spool,        "--socket",  socketPath};
    struct Case {
        const char* name;
        std::string input;
        std::map<std::string, std::string> environment;
        std::string printed;
    };
    // The fallback still follows the event name where there is one: a PreToolUse without a
    // conversation prints "ask", though the payload itself is unusable.
    const std::vector<Case> cases = {
        {"internal tool gate",
         antigravityPayload("PreToolUse"),
         {{"GLIMAGENTS_INTERNAL_RUN", "1"}},
         R"({"decision":"ask"})"},
        {"internal stop", antigravityPayload("Stop"), {{"GLIMAGENTS_INTERNAL_RUN", "1"}}, "{}"},
        {"no conversation", R"({"hookEventName":"PreToolUse"})", {}, R"({"decision":"ask"})"},
        {"empty event name", R"({"hookEventName":"","conversationId":"c"})", {}, "{}"},
        {"empty payload", "{}", {}, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sys::ProcessResult result = runHelper(arguments, c.input, c.environment);
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0));
        EXPECT_EQ(result.standardOutput, c.printed);
        EXPECT_EQ(result.standardError, "");
    }
    // No waiting is needed: the helpers have exited, and a connection made by one of them would
    // still be queued on the listener. This one check therefore covers all the cases.
    EXPECT_FALSE(listener.accept(std::chrono::milliseconds(0)).has_value());
    // The spool must not even be created, which is stricter than finding it without records.
    EXPECT_FALSE(fileExists(spool));
}

// The relay's own deadline, with a dialect whose time-out is short enough to wait out.
TEST(AntigravityRelay, AHeldCallTheApplicationLeavesUnansweredAsksInAntigravity) {
    glim::testing::TemporaryDirectory directory{"glim-agy-relay"};
    const std::string spool = directory.path("antigravity.jsonl");
    const std::string socketPath = directory.path("antigravity.sock");
    // The server takes the request but is never told to answer it, so only the relay's own
    // time-out can end the call.
    DecisionServer server(socketPath);
    auto events = server.start();
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    const std::string payload = antigravityPayload("PreToolUse");
    // Written in full before anyone reads, which works because the payload is small enough for the
    // pipe's buffer. The write end is then closed so that the relay sees the end of its input.
    ASSERT_EQ(::write(pipes[1], payload.data(), payload.size()), static_cast<ssize_t>(payload.size()));
    ::close(pipes[1]);
    int replies[2];
    ASSERT_EQ(::pipe(replies), 0);
    ReplyOutput output{.fd = replies[1]};
    // Called directly because the helper picks its dialect by name and would bring the usual, much
    // longer time-out.
    HookRelay::run(spool, socketPath, pipes[0], output, AntigravityHookDialect{0.2}, RelayProcess{});
    ::close(pipes[0]);
    ::close(replies[1]);
    // The write end was closed first, since a pipe reports its end only once no writer is left.
    EXPECT_EQ(HookRelay::readAll(replies[0]), R"({"decision":"ask"})");
    ::close(replies[0]);
    // Proves that the request did arrive, so the "ask" above came from waiting in vain and not
    // from a failed connection.
    ASSERT_TRUE(nextArrival(events).has_value());
    const std::vector<nlohmann::json> records = spoolRecords(spool);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].at("payload").contains("tool_input"));
}

}  // namespace
}  // namespace glim::hooks
