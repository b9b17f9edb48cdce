/*
 * Checks how AppServerQuestions turns what a channel reports into agent events, and which
 * questions it still agrees to answer. A question is announced as InputRequested and held under
 * its request id. It leaves either through a matching Resolved, which gives InputResolved, or
 * through the closing of its channel, which announces it again as no longer answerable. The
 * simpler tests hand channel events straight to events(), without a socket or a process. The
 * replacement test goes through attach() with servers on pipes and a clock that stops the old
 * reader at a chosen point.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "GlimAdapterCodex/Channel/AppServerQuestions.hpp"
#include "GlimAdapterCodex/Rollout/QuestionLocation.hpp"
#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using namespace testing;
using Kind = AgentEventKind;
using Channel = AppServerChannel;

// Without options the wire field stays unset rather than empty. With them, the second option has
// an empty label and must not reach the announced request.
Channel::Question question(std::int64_t id, bool withOptions) {
    Channel::WireQuestion wire{.id = "colour", .header = "Colour", .question = "Which colour?"};
    if (withOptions) wire.options = std::vector<Channel::WireOption>{{"Red", "warm"}, {"", "dropped"}};
    // 0.169.0 sends isBlocking false although the turn waits for the answer.
    return Channel::Question{.requestID = Channel::RPCID{id},
                             .threadID = "thread-1",
                             .turnID = "turn-1",
                             .itemID = "call_1",
                             .isBlocking = false,
                             .questions = {wire}};
}

struct Questions {
    std::shared_ptr<CodexBook> book = std::make_shared<CodexBook>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fixtureNow);
    // Built from `book` and `clock`, so it has to be declared after them. The socket path does not
    // exist; these tests pass their events in by hand.
    AppServerQuestions questions{book, clock, "/nonexistent/app-server-control.sock", "codex", {}};
};

TEST(AppServerQuestionsTests, AQuestionOfTheChannelBlocksAndIsHeldUntilResolved) {
    Questions held;
    held.book->registerRollout("/r.jsonl", "thread-1",
                               makeQuestionLocation("thread-1", "/w", "codex-tui", std::nullopt));
    const std::vector<AgentEvent> asked = held.questions.events(question(0, true), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    const InputRequest request = std::get<Kind::InputRequested>(asked[0].kind.value).request;
    // The id joins thread and item: "thread-1" and "call_1" give "thread-1:call_1".
    EXPECT_EQ(request.id.rawValue, "thread-1:call_1");
    // True although the wire said false, so the flag the app server sent is not simply copied.
    EXPECT_TRUE(request.blocking);
    EXPECT_TRUE(request.answerable);
    ASSERT_EQ(request.questions.at(0).options.size(), 1u);
    EXPECT_EQ(request.whereToGo->surface, "Codex session thread-1");
    EXPECT_TRUE(held.questions.canAnswer(request));

    // The string "0" is not the integer 0 the question was asked under. This resolution gives no
    // event and must leave the question held, or the next one would find nothing to resolve.
    EXPECT_TRUE(
        held.questions.events(Channel::Resolved{"thread-1", Channel::RPCID{std::string("0")}}, nullptr)
            .empty());
    const std::vector<AgentEvent> resolved =
        held.questions.events(Channel::Resolved{"thread-1", Channel::RPCID{std::int64_t{0}}}, nullptr);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(std::get<Kind::InputResolved>(resolved[0].kind.value).id, request.id);
    EXPECT_FALSE(held.questions.canAnswer(request));
    // Resolving has to clear the book too, not just the channel's own list of questions.
    EXPECT_FALSE(held.book->holdsQuestion(request.id));
}

TEST(AppServerQuestionsTests, AClosedChannelHandsItsQuestionsBackToCodex) {
    Questions held;
    held.questions.events(question(3, true), nullptr);
    // Closing does not resolve the question. It is announced once more with `answerable` false,
    // and an attempt to answer it from here throws instead of being dropped silently.
    const std::vector<AgentEvent> closed = held.questions.events(Channel::Closed{}, nullptr);
    ASSERT_EQ(closed.size(), 1u);
    const InputRequest again = std::get<Kind::InputRequested>(closed[0].kind.value).request;
    EXPECT_FALSE(again.answerable);
    EXPECT_FALSE(held.questions.canAnswer(again));
    EXPECT_THROW(held.questions.answer(again, InputAnswer{{{"colour", {"Red"}}}, {}}), AdapterError);
}

TEST(AppServerQuestionsTests, QuestionsWithoutOptionsAreShownButNotHeld) {
    Questions held;
    const InputRequest request =
        std::get<Kind::InputRequested>(held.questions.events(question(1, false), nullptr).at(0).kind.value)
            .request;
    // Still announced as InputRequested, so the question can be seen, but nothing here offers to
    // answer it.
    EXPECT_FALSE(request.answerable);
    EXPECT_FALSE(held.questions.canAnswer(request));
    // With its text emptied the question cannot be shown. The result is an Unknown event that
    // carries the reason, not an empty list.
    Channel::Question empty = question(2, true);
    empty.questions.front().question.clear();
    const std::vector<AgentEvent> unmapped = held.questions.events(empty, nullptr);
    EXPECT_EQ(std::get<Kind::Unknown>(unmapped.at(0).kind.value).event.reason, "wire questions did not map");
}

TEST(AppServerQuestionsTests, AHugeQuestionIsShownBoundedAndPlain) {
    Questions held;
    Channel::Question huge = question(4, true);
    Channel::WireQuestion& wire = huge.questions.front();
    // Holds an escape sequence, a text direction override and three million letters, so cleaning
    // and cutting are tested together.
    wire.question = "Which \x1b[2Jcolour?\u202E" + std::string(3'000'000, 'q');
    wire.options = std::vector<Channel::WireOption>{};
    for (int index = 0; index < 20'000; ++index)
        wire.options->push_back({"colour " + std::to_string(index) + "\x1b", std::nullopt});
    const std::vector<AgentEvent> asked = held.questions.events(huge, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    const InputRequest request = std::get<Kind::InputRequested>(asked[0].kind.value).request;
    const InputRequest::Question& shown = request.questions.at(0);
    // The limit covers the ellipsis that marks the cut.
    EXPECT_LE(shown.prompt.size(), 16u * 1024);
    // Just the ESC byte and U+202E are removed. The printable rest of the sequence stays, so
    // `\x1b[2Jcolour?` is shown as `[2Jcolour?`.
    EXPECT_TRUE(shown.prompt.starts_with("Which [2Jcolour?qqq"));
    EXPECT_TRUE(shown.prompt.ends_with("q\u2026"));
    // Of the 20,000 options the first 100 remain, numbers 0 to 99, which makes "colour 99" the
    // last; the ESC at its end is gone. The shortened question can still be answered.
    ASSERT_EQ(shown.options.size(), 100u);
    EXPECT_EQ(shown.options.back().label, "colour 99");
    EXPECT_TRUE(request.answerable);
    EXPECT_TRUE(held.questions.canAnswer(request));
}

// An app server on a pipe that answers every request at once; `onRequest` sees each method first.
// It keeps the responses it is sent.
struct PipedAppServer {
    // The channel reads from `fds[0]` and this server writes to `fds[1]`, which is -1 once it has
    // hung up.
    int fds[2] = {-1, -1};
    std::function<void(const std::string&)> onRequest;
    std::shared_ptr<Channel> channel;
    std::vector<nlohmann::json> responses;

    explicit PipedAppServer(std::function<void(const std::string&)> seen) : onRequest(std::move(seen)) {
        if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
        // There is no pipe towards the server: the channel's write callback runs answer() on the
        // calling thread, so a request's reply is in the pipe before the write returns. Both
        // callbacks point at this object, which therefore has to outlive the channel.
        Channel::Peer peer{.readFd = fds[0],
                           .write = [this](std::string_view bytes) { answer(bytes); },
                           .end = [this] { hangUp(); }};
        channel = std::make_shared<Channel>(std::move(peer), Channel::Framing::lines, "glimagents");
    }
    ~PipedAppServer() {
        // Lets go of the channel before closing the descriptor it reads from. This drops just one
        // share, so other holders have to let go earlier; in the test below `questions` is
        // declared after `servers` and is destroyed first.
        channel.reset();
        hangUp();
        ::close(fds[0]);
    }
    void answer(std::string_view bytes) {
        const std::optional<nlohmann::json> parsed = json::objectFrom(bytes);
        // Each write is taken as one whole message. Notifications carry no id and get no reply.
        if (!parsed || !parsed->contains("id")) return;
        const nlohmann::json& request = *parsed;
        // An id without a method marks a response to a question this server asked, so it is kept
        // for the test and not answered.
        if (!request.contains("method")) {
            responses.push_back(request);
            return;
        }
        // Runs before the reply is sent, so whoever made the request is still waiting for it when
        // the callback fires.
        onRequest(request.at("method").get<std::string>());
        const nlohmann::json result = request.at("method") == "thread/loaded/list"
                                          ? nlohmann::json{{"data", nlohmann::json::array()}}
                                          : nlohmann::json::object();
        send(nlohmann::json{{"id", request.at("id")}, {"result", result}});
    }
    void send(const nlohmann::json& message) {
        const std::string line = message.dump() + "\n";
        // After a hang-up the message is dropped without a word, and so is one whose write fails.
        if (fds[1] >= 0 && ::write(fds[1], line.data(), line.size()) < 0) return;
    }
    void hangUp() {
        // Closing the only write end gives the reader end of file, as if the app server had
        // exited. The channel's end callback, the test and the destructor can each come here; the
        // -1 keeps a later call from closing a number that has since been given to another file.
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
};

// A request for input as the app server sends it.
nlohmann::json wireQuestion(int id, const std::string& item) {
    nlohmann::json message = nlohmann::json::parse(
        R"({"method":"item/tool/requestUserInput","params":{"threadId":"thread-1","turnId":"turn-1","isBlocking":false,"questions":[{"id":"colour","header":"Colour","question":"Which colour?","options":[{"label":"Red","description":"warm"}],"isOther":null}]}})");
    message["id"] = id;
    message["params"]["itemId"] = item;
    return message;
}

// Gives nullopt when no event comes in time and also when the next event is of another kind; that
// event is used up either way.
std::optional<InputRequest> nextRequest(AsyncStream<AgentEvent>::Stream& events) {
    std::optional<AgentEvent> event = glim::testing::nextWithin(events, glim::testing::Gate::bound);
    const auto* requested = event ? std::get_if<Kind::InputRequested>(&event->kind.value) : nullptr;
    return requested ? std::optional(requested->request) : std::nullopt;
}

// Holds the first reading of the time once armed: the reader's closing reads it just before it
// takes the lock.
class GatedClock final : public Clock {
public:
    std::shared_ptr<ManualClock> inner = std::make_shared<ManualClock>(fixtureNow);
    mutable glim::testing::Gate gate;
    mutable std::atomic<bool> armed = false;

    Date now() const override {
        // exchange clears the flag in the same step, so exactly one call is held. Later calls,
        // such as those made while the channel is being replaced, pass straight through.
        if (armed.exchange(false)) gate.enterAndWait();
        return inner->now();
    }
    std::chrono::nanoseconds monotonic() const override { return inner->monotonic(); }
    std::chrono::nanoseconds continuous() const override { return inner->continuous(); }
    bool waitUntil(std::chrono::nanoseconds deadline, std::stop_token stop) const override {
        return inner->waitUntil(deadline, stop);
    }
    bool waitUntilContinuous(std::chrono::nanoseconds deadline, std::stop_token stop) const override {
        return inner->waitUntilContinuous(deadline, stop);
    }
};

// The old reader's close, handled after the replacement, leaves the new channel current and the
// questions it holds answerable.
TEST(AppServerQuestionsTests, AChannelIsReplacedWhileTheOldReaderIsClosing) {
    glim::testing::TemporaryDirectory folder{"glim-control"};
    // Puts a real socket at the control path. The channels themselves come from `opener`, which
    // ignores the path it is given.
    const sys::UnixListener control = sys::UnixListener::listen(folder.path("app-server-control.sock"));
    auto clock = std::make_shared<GatedClock>();
    std::promise<void> listed;
    std::vector<std::unique_ptr<PipedAppServer>> servers;
    const auto opener = [&](const std::string&) {
        // Only the second server reports that its threads were listed, because a promise can be
        // set just once and the first server may be asked for the same list.
        const bool replacement = !servers.empty();
        servers.push_back(std::make_unique<PipedAppServer>([&listed, replacement](const std::string& method) {
            if (replacement && method == "thread/loaded/list") listed.set_value();
        }));
        return servers.back()->channel;
    };
    AppServerQuestions questions{std::make_shared<CodexBook>(), clock, control.path(), "codex", {}, opener};
    auto [events, output] = AsyncStream<AgentEvent>::make();
    questions.attach(output);
    ASSERT_EQ(servers.size(), 1u);
    servers.front()->send(wireQuestion(4, "call_0"));
    const std::optional<InputRequest> held = nextRequest(events);
    ASSERT_TRUE(held.has_value());

    // The first app server goes away; its reader is held on its way to the lock.
    clock->armed = true;
    servers.front()->hangUp();
    // From here on the old reader stands inside now(), short of the lock, until the gate is
    // released.
    ASSERT_TRUE(clock->gate.waitUntilEntered());
    ASSERT_TRUE(servers.front()->channel->isClosed());
    // Needs its own thread: attach joins the old reader, which cannot finish before the gate is
    // released further down in this one.
    auto replacing = std::async(std::launch::async, [&] { questions.attach(output); });
    // The new channel is in use, and so the lock was let go, while the old reader still waits.
    const bool replaced =
        listed.get_future().wait_for(glim::testing::Gate::bound) == std::future_status::ready;
    std::optional<InputRequest> asked;
    if (replaced) {
        // The old reader is still held and has announced nothing yet, so the next request in the
        // stream has to be the new channel's.
        servers.back()->send(wireQuestion(5, "call_1"));
        asked = nextRequest(events);
    }
    clock->gate.release();
    if (!replaced || replacing.wait_for(glim::testing::Gate::bound) != std::future_status::ready) {
        // A deadlocked thread cannot be unwound; end here rather than hang.
        ADD_FAILURE() << "replacing the channel waited on its closing reader under the lock";
        // A future from std::async waits in its destructor, so leaving the test normally would
        // block as well; _Exit runs no destructors.
        std::_Exit(1);
    }
    EXPECT_EQ(servers.size(), 2u);
    // Replacing joined the old reader, so whatever its close announced is in the stream by now:
    // only its own question, which nothing can answer any more.
    std::optional<AgentEvent> handedBack = events.tryNext();
    ASSERT_TRUE(handedBack.has_value());
    const InputRequest again = std::get<Kind::InputRequested>(handedBack->kind.value).request;
    EXPECT_EQ(again.id, held->id);
    EXPECT_FALSE(again.answerable);
    // Asked with the request as it was first announced, so the refusal has to come from what is
    // held now and not from the flag in the argument.
    EXPECT_FALSE(questions.canAnswer(*held));
    EXPECT_FALSE(events.tryNext().has_value())
        << "the old channel's close handed the new channel's question back";
    ASSERT_TRUE(asked.has_value()) << "the new channel's question was not announced";
    EXPECT_TRUE(asked->answerable);
    EXPECT_TRUE(questions.canAnswer(*asked));
    questions.answer(*asked, InputAnswer{{{"colour", {"Red"}}}, {}});
    // The write callback stores the response before it returns, so no wait is needed. It has to
    // arrive at the new server, under the id 5 of its own question.
    ASSERT_EQ(servers.back()->responses.size(), 1u);
    EXPECT_EQ(servers.back()->responses[0].at("id"), 5);
    EXPECT_EQ(servers.back()->responses[0].at("result"),
              nlohmann::json::parse(R"({"answers":{"colour":{"answers":["Red"]}}})"));
    questions.close();
}

TEST(AppServerQuestionsTests, OnlyAUsersSocketCountsAsTheControlSocket) {
    // One path does not exist and the other is not a socket; both give false rather than an error.
    EXPECT_FALSE(AppServerQuestions::controlSocketPresent("/nonexistent/socket"));
    EXPECT_FALSE(AppServerQuestions::controlSocketPresent("/etc/hostname"));
}

}  // namespace
}  // namespace glim::codex
