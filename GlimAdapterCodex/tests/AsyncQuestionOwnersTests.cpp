/*
 * Feeds asynchronous questions into a book as rollout lines, then checks how they gain, narrow and
 * lose an owner that can take their answers. A scripted peer on a Unix socket plays the editor or
 * the desktop client, and the tests call refresh or answer on the owners under test. refresh
 * returns events for what changed, while the book shows what is still held. A question must be fed
 * before a pass has anything to look up, and a peer must be listening before the pass that should
 * find it. Peer handlers share the script, the gate and the recording vectors with the test, so
 * those are declared before the server that uses them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/Questions/AsyncQuestionOwners.hpp"
#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimAdapterCodex/tests/FramedServer.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using namespace testing;
using Kind = AgentEventKind;

// Lines are handed to feed as strings, so this path only names the rollout they belong to.
const std::string rollout = "/nonexistent/rollout-async.jsonl";

// A question call as Codex writes it: the first question offers two options, the others are free.
std::string asyncCall(const std::string& callID, std::size_t questions) {
    // The first question is added unconditionally. With questions = 3 the titles are "Which
    // café?", "Why 1?" and "Why 2?", so the number in a title is also the question's index in the
    // call.
    nlohmann::json asked = nlohmann::json::array();
    asked.push_back({{"title", "Which café?"}, {"options", {{{"label", "Café"}}, {{"label", "Other"}}}}});
    for (std::size_t index = 1; index < questions; ++index)
        asked.push_back({{"title", "Why " + std::to_string(index) + "?"}});
    // The arguments field is itself a string of JSON, so the questions are dumped once here and
    // escaped again when the whole line is dumped.
    const nlohmann::json payload{{"type", "function_call"},
                                 {"name", "request_user_input_async"},
                                 {"call_id", callID},
                                 {"arguments", nlohmann::json{{"questions", asked}}.dump()}};
    return nlohmann::json{{"type", "response_item"}, {"payload", payload}}.dump();
}

// What a peer answers, changeable while the test runs.
class Script {
public:
    // Taken by the test thread while a peer's handler may be reading, hence the lock around the
    // assignment.
    void set(nlohmann::json value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Returns a copy made under the lock, so the handler can go on building its reply from it
    // after a later set has replaced the value.
    nlohmann::json get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    // Mutable because get is const and still has to lock.
    mutable std::mutex mutex_;
    nlohmann::json value_;
};

// Members are initialised in the order they are declared: the folder gives bridges its path, and
// the owners take the mapped book and clock, so owners has to stay last.
struct Owners {
    glim::testing::TemporaryDirectory folder{"codexq"};
    MappedRollout mapped;
    std::string bridges = folder.path("glim-questions");
    AsyncQuestionOwners owners{mapped.book, mapped.clock, folder.path("ipc.sock"), bridges};

    Owners() {
        // The directory must exist before a test binds an editor socket such as vscode-1.sock in
        // it.
        std::filesystem::create_directory(bridges);
        // Replacing the permissions leaves access for the user alone, whatever the process's umask
        // gave the new directory.
        std::filesystem::permissions(bridges, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // Names the thread that later lines of this rollout belong to. It is why call_1 becomes
        // the request "thread-1:call_1" in the expectations below.
        mapped.feed({R"({"type":"session_meta","payload":{"id":"thread-1","cwd":"/w"}})"}, rollout);
    }

    // Feeds one call and returns the request it produced. If the line made no InputRequested
    // event, at(0) throws and the test fails here rather than later on an empty request.
    InputRequest ask(const std::string& callID, std::size_t questions) {
        return eventsOf<Kind::InputRequested>(mapped.feed({asyncCall(callID, questions)}, rollout))
            .at(0)
            .request;
    }
};

// A bridge whose glim/question result follows the script and whose glim/answer accepts turn-1.
FramedServer::Handler bridge(const Script& question, std::vector<nlohmann::json>* answers = nullptr,
                             glim::testing::Gate* hold = nullptr) {
    // The script is captured by reference and must outlive the server. A connection serves a
    // single request: the handler reads one, replies and returns.
    return [&question, answers, hold](FramedPeer& peer) {
        const nlohmann::json request = peer.read();
        if (request.at("method") == "glim/question") {
            peer.write(FramedPeer::success(request, {{"result", question.get()}}));
            return;
        }
        // The gate comes before the recording and the reply, so while it is held the sender is
        // still waiting and answers is still empty.
        if (hold) hold->enterAndWait();
        if (answers) answers->push_back(request.at("params"));
        peer.write(FramedPeer::success(request, {{"result", {{"state", "accepted"}, {"turnId", "turn-1"}}}}));
    };
}

// The indices count from zero within the questions of the call, so {1} means the second question
// is still open.
nlohmann::json pendingAt(std::vector<std::size_t> indices) {
    return {{"state", "pending"}, {"turnId", "turn-1"}, {"indices", indices}};
}

// Owner reports are intersected with what is already shown. Reporting {0} for a two-question call
// narrows the display to question 0, and a later report of {1} can't bring question 1 back.
TEST(AsyncQuestionOwnersTests, AnEditorCanOnlyNarrowTheShownQuestions) {
    Owners test;
    const InputRequest asked = test.ask("call_1", 2);
    // No editor is listening yet, so the pass finds no owner and has no change to announce.
    EXPECT_TRUE(test.owners.refresh({}).empty());

    Script says;
    says.set(pendingAt({0}));
    FramedServer editor(test.bridges + "/vscode-1.sock", bridge(says));
    std::vector<AgentEvent> events = test.owners.refresh({});
    ASSERT_EQ(events.size(), 1u);
    InputRequest shown = std::get<Kind::InputRequested>(events[0].kind.value).request;
    EXPECT_TRUE(shown.answerable);
    EXPECT_FALSE(shown.blocking);
    ASSERT_EQ(shown.questions.size(), 1u);
    EXPECT_EQ(shown.questions[0], asked.questions[0]);
    EXPECT_EQ(shown.id, asked.id);
    EXPECT_EQ(events[0].timestamp, fixtureNow);
    // The editor reports the same indices again. A pass announces changes, so an unchanged state
    // yields no event.
    EXPECT_TRUE(test.owners.refresh({}).empty());

    // The display holds {0} and the editor now reports {1}: nothing is common to both. The
    // question stays on view as it was but stops being answerable, and that change is announced
    // once.
    says.set(pendingAt({1}));
    events = test.owners.refresh({});
    ASSERT_EQ(events.size(), 1u);
    shown = std::get<Kind::InputRequested>(events[0].kind.value).request;
    EXPECT_FALSE(shown.answerable);
    EXPECT_EQ(shown.questions, std::vector<InputRequest::Question>{asked.questions[0]});
    EXPECT_TRUE(test.owners.refresh({}).empty());
}

// An answered state ends the request: one InputResolved event marked as resolved elsewhere, after
// which the book holds neither the request nor its asynchronous question and a further pass is
// silent.
TEST(AsyncQuestionOwnersTests, AnEditorThatReportsTheQuestionAnsweredResolvesIt) {
    Owners test;
    const InputRequest asked = test.ask("call_1", 1);
    Script says;
    says.set({{"state", "answered"}});
    FramedServer editor(test.bridges + "/vscode-1.sock", bridge(says));
    const std::vector<AgentEvent> events = test.owners.refresh({});
    const std::vector<Kind::InputResolved> resolved = eventsOf<Kind::InputResolved>(events);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].id, asked.id);
    EXPECT_TRUE(std::holds_alternative<InputResolution::ResolvedElsewhere>(resolved[0].resolution.value));
    EXPECT_FALSE(test.mapped.book->holdsQuestion(asked.id));
    EXPECT_FALSE(test.mapped.book->holdsAsyncQuestion(asked));
    EXPECT_TRUE(test.owners.refresh({}).empty());
}

TEST(AsyncQuestionOwnersTests, QuestionsOfOneThreadShareOneDiscovery) {
    struct Case {
        std::string name;
        bool discovers;
        std::size_t connections;
    };
    // With a found owner one connection serves both questions of thread-1. When the discovery gets
    // no reply nothing is kept to share, and the pass makes two connections.
    for (const Case& c : std::vector<Case>{{"found", true, 1}, {"failing", false, 2}}) {
        Owners test;
        const InputRequest first = test.ask("call_1", 1);
        const InputRequest second = test.ask("call_2", 1);
        FramedServer desktop(test.folder.path("ipc.sock"), [&](FramedPeer& peer) {
            const nlohmann::json initialize = peer.read();
            peer.write(FramedPeer::success(initialize, {{"result", {{"clientId", "glim-3"}}}}));
            const nlohmann::json discovery = peer.read();
            // Returning without a reply closes this exchange unanswered, which is how the failing
            // case makes the discovery fail.
            if (discovery.at("params").at("conversationId") != "thread-1" || !c.discovers) return;
            peer.write(FramedPeer::success(discovery, {{"handledByClientId", "client-9"}}));
        });
        const std::vector<Kind::InputRequested> announced =
            eventsOf<Kind::InputRequested>(test.owners.refresh({}));
        EXPECT_EQ(desktop.connectionCount(), c.connections) << c.name;
        if (!c.discovers) {
            EXPECT_TRUE(announced.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(announced.size(), 2u);
        EXPECT_TRUE(announced[0].request.answerable && announced[1].request.answerable);
        const QuestionOwner owner{QuestionOwner::Desktop{"client-9"}};
        EXPECT_EQ(test.mapped.book->currentAsyncQuestion(first)->owner, owner);
        EXPECT_EQ(test.mapped.book->currentAsyncQuestion(second)->owner, owner);
    }
}

// An answer goes to the client named by discovery and covers just the questions still open, here
// indices 0 and 2 of three.
TEST(AsyncQuestionOwnersTests, AnAnswerReachesTheDesktopOwnerForTheShownQuestionsOnly) {
    Owners test;
    const InputRequest asked = test.ask("call_1", 3);
    // Codex itself took the answer to the second question.
    test.mapped.book->answerAsyncIndex("call_1", asked.id, 1);
    std::vector<nlohmann::json> steered;
    std::vector<std::string> messageIDs;
    FramedServer desktop(test.folder.path("ipc.sock"), [&](FramedPeer& peer) {
        const nlohmann::json initialize = peer.read();
        peer.write(FramedPeer::success(initialize, {{"result", {{"clientId", "glim-3"}}}}));
        const nlohmann::json request = peer.read();
        // Discovery and delivery come over separate connections, both opening with initialize.
        // Requests other than discovery are taken as deliveries and recorded.
        if (request.at("method") == "thread-owner-discovery") {
            peer.write(FramedPeer::success(request, {{"handledByClientId", "client-9"}}));
            return;
        }
        steered.push_back(request);
        messageIDs.push_back(request.at("params").at("clientUserMessageId").get<std::string>());
        peer.write(FramedPeer::success(
            request, {{"handledByClientId", "client-9"}, {"result", {{"result", {{"turnId", "turn-4"}}}}}}));
    });
    const std::vector<Kind::InputRequested> announced =
        eventsOf<Kind::InputRequested>(test.owners.refresh({}));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].request.questions.size(), 2u);

    // The option label in decomposed form, free text for the third question and the second unanswered.
    const InputAnswer answer{{{"q0", {"Cafe\u0301"}}}, {{"q0", "ignored"}, {"q2", "  because\n"}}};
    // The decomposed label matches the offered "Café", the free text given for q0 is dropped in
    // favour of its chosen option, and "  because\n" is trimmed to "because".
    test.owners.answer(asked, answer, {});
    ASSERT_EQ(steered.size(), 1u);
    // The last element of each identifier is the question's index in the call, not its place among
    // those shown: the second reply carries 2. The label is sent in the spelling the question
    // offered.
    const std::vector<DesktopQuestionReply> expected{
        {R"(["request_user_input_async","call_1",0])", "Which café?", "Café"},
        {R"(["request_user_input_async","call_1",2])", "Why 2?", "because"}};
    EXPECT_EQ(steered[0].at("params").at("input").at(0).at("text"), replyText(expected));
    EXPECT_EQ(steered[0].at("targetClientId"), "client-9");
    // Once the owner has accepted the delivery the question is gone from the book, without waiting
    // for a rollout line or another pass.
    EXPECT_FALSE(test.mapped.book->holdsQuestion(asked.id));
    EXPECT_FALSE(test.mapped.book->currentAsyncQuestion(asked).has_value());
    EXPECT_TRUE(UUID::parse(messageIDs.at(0)).has_value());
}

// Turns an AdapterError into its text so that a table of cases can compare it. Other exceptions
// pass through and fail the test.
std::string failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const AdapterError& error) {
        return error.description();
    }
    return "no error";
}

TEST(AsyncQuestionOwnersTests, AnAnswerThatCannotBeDeliveredLeavesTheQuestionAsItWas) {
    const std::string chooseOne = "Choose one of the question's options";
    const std::string everyQuestion = "Every pending question needs an answer";
    // An InputAnswer holds the chosen options first and the free text second, both keyed by
    // question. The request function alters what is passed to answer, while the book keeps the
    // original.
    struct Case {
        std::string name;
        bool owned;
        std::function<InputRequest(InputRequest)> request;
        InputAnswer answer;
        std::string expected;
    };
    const auto same = [](InputRequest request) { return request; };
    const std::vector<Case> cases{
        {"nobody holds it",
         false,
         same,
         {{{"q0", {"Café"}}}, {{"q1", "x"}}},
         AdapterError::describe(AdapterError::ResolutionUnavailable{codexHarness()})},
        {"two options", true, same, {{{"q0", {"Café", "Other"}}}, {{"q1", "x"}}}, chooseOne},
        {"another letter case", true, same, {{{"q0", {"café"}}}, {{"q1", "x"}}}, chooseOne},
        {"not an option", true, same, {{{"q0", {"Tea"}}}, {{"q1", "x"}}}, chooseOne},
        {"blank free text", true, same, {{{"q0", {"Other"}}}, {{"q1", " \n\t"}}}, everyQuestion},
        {"no answer at all", true, same, {{{"q0", {"Other"}}}, {}}, everyQuestion},
        {"another session",
         true,
         [](InputRequest request) {
             request.session = codexSession("thread-2");
             return request;
         },
         {{{"q0", {"Café"}}}, {{"q1", "x"}}},
         AdapterError::describe(AdapterError::InputNoLongerPending{{"thread-1:call_1"}})},
        {"an unknown request",
         true,
         [](InputRequest request) {
             request.id = InputRequestID{"thread-1:call_9"};
             return request;
         },
         {{{"q0", {"Café"}}}, {{"q1", "x"}}},
         AdapterError::describe(AdapterError::InputNoLongerPending{{"thread-1:call_9"}})},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that no owner or question carries over from the one
        // before.
        Owners test;
        const InputRequest asked = test.ask("call_1", 2);
        Script says;
        says.set(pendingAt({0, 1}));
        std::vector<nlohmann::json> answers;
        FramedServer editor(test.bridges + "/vscode-1.sock", bridge(says, &answers));
        // In the unowned case the editor is listening but no pass has run, so the question has no
        // owner and the answer is refused.
        if (c.owned) {
            ASSERT_EQ(test.owners.refresh({}).size(), 1u);
        }
        // A copy taken beforehand, compared as a whole afterwards, so a change to the owner or the
        // shown indices on the failing path would be noticed.
        const std::optional<AsyncQuestion> before = test.mapped.book->currentAsyncQuestion(asked);
        EXPECT_EQ(failure([&] { test.owners.answer(c.request(asked), c.answer, {}); }), c.expected) << c.name;
        EXPECT_EQ(test.mapped.book->currentAsyncQuestion(asked), before) << c.name;
        EXPECT_TRUE(answers.empty()) << c.name;
    }
}

// A delivery is held open at the gate while the owner's state changes to answered. A pass in that
// time must neither resolve nor drop the question, as the delivery still has to finish it.
TEST(AsyncQuestionOwnersTests, APassDuringADeliveryLeavesTheQuestionAlone) {
    Owners test;
    const InputRequest asked = test.ask("call_1", 1);
    Script says;
    says.set(pendingAt({0}));
    std::vector<nlohmann::json> answers;
    glim::testing::Gate delivering;
    FramedServer editor(test.bridges + "/vscode-1.sock", bridge(says, &answers, &delivering));
    ASSERT_EQ(test.owners.refresh({}).size(), 1u);

    const std::string messageID = test.mapped.book->asyncQuestions().at(asked.id).messageID;
    // Marks the request as being submitted, which the test has to do itself because it calls the
    // owners directly. The mark is taken off again after the delivery has ended.
    ASSERT_TRUE(test.mapped.book->beginSubmitting(asked.id));
    std::string outcome;
    std::thread answering([&] {
        outcome = failure([&] { test.owners.answer(asked, InputAnswer{{{"q0", {"Other"}}}, {}}, {}); });
    });
    // Until the handler has reached the gate the delivery may not have started, and the pass below
    // would prove nothing.
    ASSERT_TRUE(delivering.waitUntilEntered());
    says.set({{"state", "answered"}});
    EXPECT_TRUE(test.owners.refresh({}).empty());
    EXPECT_TRUE(test.mapped.book->holdsQuestion(asked.id));
    // The release has to come before the join: the answering thread is waiting for the reply that
    // the gated handler has yet to write.
    delivering.release();
    answering.join();
    test.mapped.book->endSubmitting(asked.id);

    EXPECT_EQ(outcome, "no error");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].at("turnId"), "turn-1");
    EXPECT_EQ(answers[0].at("replies").at(0).at("answer"), "Other");
    // The identifier was read from the book before the delivery, so this shows that the question's
    // stored message ID is sent rather than a new one.
    EXPECT_EQ(answers[0].at("messageId"), messageID);
    EXPECT_FALSE(test.mapped.book->holdsQuestion(asked.id));
}

TEST(AsyncQuestionOwnersTests, RepliesBuiltForAnotherOwnerOrOtherQuestionsAreNotCurrent) {
    Owners test;
    const InputRequest asked = test.ask("call_1", 2);
    Script says;
    says.set(pendingAt({0, 1}));
    FramedServer editor(test.bridges + "/vscode-1.sock", bridge(says));
    ASSERT_EQ(test.owners.refresh({}).size(), 1u);
    // A copy of the state the reply was built from. It keeps owner turn-1 and indices {0, 1} while
    // the book moves on.
    const AsyncQuestion held = *test.mapped.book->currentAsyncQuestion(asked);
    const CodexBook& book = *test.mapped.book;
    EXPECT_TRUE(book.isReplyCurrent(asked.id, "call_1", held.owner, held.displayedIndices));
    EXPECT_FALSE(book.isReplyCurrent(asked.id, "call_1", QuestionOwner{EditorOwner{editor.path(), "turn-2"}},
                                     held.displayedIndices));
    EXPECT_FALSE(book.isReplyCurrent(asked.id, "call_1", QuestionOwner{QuestionOwner::Desktop{"turn-1"}},
                                     held.displayedIndices));
    // The indices must match exactly: {0} is part of the shown {0, 1} and is still refused.
    EXPECT_FALSE(book.isReplyCurrent(asked.id, "call_1", held.owner, {0}));
    says.set(pendingAt({1}));
    ASSERT_EQ(test.owners.refresh({}).size(), 1u);
    // The second pass narrowed the display to {1}, so a reply built for {0, 1} is out of date
    // although its owner is the same.
    EXPECT_FALSE(book.isReplyCurrent(asked.id, "call_1", held.owner, held.displayedIndices));
}

TEST(AsyncQuestionOwnersTests, TheRolloutRecognisesTheRepliesWeSend) {
    Owners test;
    // The slash in the call ID and in the answer "a/b" checks that both survive the way from reply
    // text back to the question.
    const InputRequest asked = test.ask("call/1", 2);
    const auto message = [](const std::vector<DesktopQuestionReply>& replies) {
        const nlohmann::json content =
            nlohmann::json::array({{{"type", "input_text"}, {"text", replyText(replies)}}});
        return nlohmann::json{{"type", "response_item"},
                              {"payload", {{"type", "message"}, {"role", "user"}, {"content", content}}}}
            .dump();
    };
    const DesktopQuestionReply first{R"(["request_user_input_async","call/1",0])", "Which café?", "a/b"};
    const DesktopQuestionReply second{R"(["request_user_input_async","call/1",1])", "Why 1?", "c"};
    // The first reply takes index 0 out of {0, 1} and the request stays open with {1}. The second
    // empties the set, and that resolves it.
    EXPECT_TRUE(eventsOf<Kind::InputResolved>(test.mapped.feed({message({first})}, rollout)).empty());
    EXPECT_EQ(test.mapped.book->currentAsyncQuestion(asked)->displayedIndices, std::set<std::size_t>{1});
    const std::vector<Kind::InputResolved> resolved =
        eventsOf<Kind::InputResolved>(test.mapped.feed({message({second})}, rollout));
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].id, asked.id);
    EXPECT_TRUE(test.mapped.book->asyncQuestions().empty());
}

// With the stop requested before the pass begins, even an editor ready to report the question
// answered is not contacted, and the question stays in the book.
TEST(AsyncQuestionOwnersTests, AStoppedPassAppliesNothing) {
    Owners test;
    test.ask("call_1", 1);
    Script says;
    says.set({{"state", "answered"}});
    FramedServer editor(test.bridges + "/vscode-1.sock", bridge(says));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(test.owners.refresh(stop.get_token()).empty());
    EXPECT_EQ(test.mapped.book->asyncQuestions().size(), 1u);
    EXPECT_EQ(editor.connectionCount(), 0u);
}

}  // namespace
}  // namespace glim::codex
