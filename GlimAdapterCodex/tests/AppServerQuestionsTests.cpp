#include <gtest/gtest.h>

#include "GlimAdapterCodex/Channel/AppServerQuestions.hpp"
#include "GlimAdapterCodex/Rollout/QuestionLocation.hpp"
#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"

namespace glim::codex {
namespace {

using namespace testing;
using Kind = AgentEventKind;
using Channel = AppServerChannel;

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
    AppServerQuestions questions{book, clock, "/nonexistent/app-server-control.sock", "codex", {}};
};

TEST(AppServerQuestionsTests, AQuestionOfTheChannelBlocksAndIsHeldUntilResolved) {
    Questions held;
    held.book->registerRollout("/r.jsonl", "thread-1", makeQuestionLocation("thread-1", "/w", "codex-tui", std::nullopt));
    const std::vector<AgentEvent> asked = held.questions.events(question(0, true));
    ASSERT_EQ(asked.size(), 1u);
    const InputRequest request = std::get<Kind::InputRequested>(asked[0].kind.value).request;
    EXPECT_EQ(request.id.rawValue, "thread-1:call_1");
    EXPECT_TRUE(request.blocking);
    EXPECT_TRUE(request.answerable);
    ASSERT_EQ(request.questions.at(0).options.size(), 1u);
    EXPECT_EQ(request.whereToGo->surface, "Codex session thread-1");
    EXPECT_TRUE(held.questions.canAnswer(request));

    EXPECT_TRUE(held.questions.events(Channel::Resolved{"thread-1", Channel::RPCID{std::string("0")}}).empty());
    const std::vector<AgentEvent> resolved = held.questions.events(Channel::Resolved{"thread-1", Channel::RPCID{std::int64_t{0}}});
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(std::get<Kind::InputResolved>(resolved[0].kind.value).id, request.id);
    EXPECT_FALSE(held.questions.canAnswer(request));
    EXPECT_FALSE(held.book->holdsQuestion(request.id));
}

TEST(AppServerQuestionsTests, AClosedChannelHandsItsQuestionsBackToCodex) {
    Questions held;
    held.questions.events(question(3, true));
    const std::vector<AgentEvent> closed = held.questions.events(Channel::Closed{});
    ASSERT_EQ(closed.size(), 1u);
    const InputRequest again = std::get<Kind::InputRequested>(closed[0].kind.value).request;
    EXPECT_FALSE(again.answerable);
    EXPECT_FALSE(held.questions.canAnswer(again));
    EXPECT_THROW(held.questions.answer(again, InputAnswer{{{"colour", {"Red"}}}, {}}), AdapterError);
}

TEST(AppServerQuestionsTests, QuestionsWithoutOptionsAreShownButNotHeld) {
    Questions held;
    const InputRequest request =
        std::get<Kind::InputRequested>(held.questions.events(question(1, false)).at(0).kind.value).request;
    EXPECT_FALSE(request.answerable);
    EXPECT_FALSE(held.questions.canAnswer(request));
    Channel::Question empty = question(2, true);
    empty.questions.front().question.clear();
    const std::vector<AgentEvent> unmapped = held.questions.events(empty);
    EXPECT_EQ(std::get<Kind::Unknown>(unmapped.at(0).kind.value).event.reason, "wire questions did not map");
}

TEST(AppServerQuestionsTests, AHugeQuestionIsShownBoundedAndPlain) {
    Questions held;
    Channel::Question huge = question(4, true);
    Channel::WireQuestion& wire = huge.questions.front();
    wire.question = "Which \x1b[2Jcolour?\u202E" + std::string(3'000'000, 'q');
    wire.options = std::vector<Channel::WireOption>{};
    for (int index = 0; index < 20'000; ++index)
        wire.options->push_back({"colour " + std::to_string(index) + "\x1b", std::nullopt});
    const std::vector<AgentEvent> asked = held.questions.events(huge);
    ASSERT_EQ(asked.size(), 1u);
    const InputRequest request = std::get<Kind::InputRequested>(asked[0].kind.value).request;
    const InputRequest::Question& shown = request.questions.at(0);
    EXPECT_LE(shown.prompt.size(), 16u * 1024);
    EXPECT_TRUE(shown.prompt.starts_with("Which [2Jcolour?qqq"));
    EXPECT_TRUE(shown.prompt.ends_with("q\u2026"));
    ASSERT_EQ(shown.options.size(), 100u);
    EXPECT_EQ(shown.options.back().label, "colour 99");
    EXPECT_TRUE(request.answerable);
    EXPECT_TRUE(held.questions.canAnswer(request));
}

TEST(AppServerQuestionsTests, OnlyAUsersSocketCountsAsTheControlSocket) {
    EXPECT_FALSE(AppServerQuestions::controlSocketPresent("/nonexistent/socket"));
    EXPECT_FALSE(AppServerQuestions::controlSocketPresent("/etc/hostname"));
}

}  // namespace
}  // namespace glim::codex
