/*
 * Exercises how ApprovalQueue collects the answer to an input request piece by piece and delivers
 * it to a harness. chooseOption and setFreeText record choices per request and question,
 * submitAnswer sends once no question is open, and chooseOptionAndSubmit does both in one step.
 * Each of these returns a ResolutionOutcome, which the tests compare as a whole. The codex adapter
 * from the base fixture records what was delivered and can be told to fail, so the tests see both
 * what the harness received and what the queue kept.
 */
#include "GlimCore/Queue/ApprovalQueue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GlimCore/tests/QueueTestFixture.hpp"

namespace glim {
namespace {

using Outcome = ResolutionOutcome;
using testing::fullCapabilities;
using testing::question;

const InputRequestID q1{"q1"};

// The number counts the questions of q1 that are still unanswered after the step; 0 means the
// answer is ready to send.
Outcome recorded(int remaining) {
    return {Outcome::OptionRecorded{q1, remaining}};
}
const Outcome noSuchOption{Outcome::NoSuchOption{{q1}}};

class QuestionAnswerTest : public testing::QueueTest {
protected:
    // Keeps the request in asked before making it pending, so that later expectations can compare
    // against it, and returns its row. Call it before using asked or unavailable().
    QueueItem askRow(std::vector<InputRequest::Question> questions) {
        asked = input(q1.rawValue, std::move(questions));
        ask(asked);
        return row(q1);
    }
    // Built at each call because it copies whereToGo from the request asked last.
    Outcome unavailable() const { return {Outcome::ResolutionUnavailable{{q1}, "Codex", asked.whereToGo}}; }

    InputRequest asked;
};

TEST_F(QuestionAnswerTest, OneSingleChoiceQuestionIsAnsweredAndSent) {
    const QueueItem item = askRow({question("colour", {"Red", "Green", "Blue"})});
    // Options are numbered from zero, so 1 is "Green". What gets recorded is the label, not the
    // number.
    EXPECT_EQ(queue->chooseOption(item, "colour", 1), recorded(0));
    EXPECT_EQ(queue->selections(q1), (ApprovalQueue::Selections{{"colour", {"Green"}}}));

    EXPECT_EQ(queue->submitAnswer(item), (Outcome{Outcome::Answered{q1}}));
    ASSERT_EQ(codex->answered.size(), 1u);
    EXPECT_EQ(codex->answered[0].first, asked);
    EXPECT_EQ(codex->answered[0].second, (InputAnswer{.selections = {{"colour", {"Green"}}}}));
    // A successful delivery clears the recorded choices, the row and the pending count together.
    EXPECT_TRUE(queue->selections(q1).empty());
    EXPECT_TRUE(queue->items().empty());
    EXPECT_EQ(store->snapshot().pendingCount(), 0u);
}

TEST_F(QuestionAnswerTest, ChoicesOutsideTheQuestionRecordNothing) {
    // The two flags say whether several options may be chosen and whether free text is allowed;
    // both are off here.
    const QueueItem item = askRow({question("colour", {"Red", "Green"}, false, false)});
    // With two options, 0 and 1 are valid; 2 is the first number past the end and -1 lies below
    // the start.
    for (const int option : {2, -1}) EXPECT_EQ(queue->chooseOption(item, "colour", option), noSuchOption);
    EXPECT_EQ(queue->chooseOption(item, "size", 0), noSuchOption);
    EXPECT_EQ(queue->setFreeText(item, "colour", "Teal"), noSuchOption);  // no free text allowed
    EXPECT_EQ(queue->setFreeText(item, "size", "Large"), noSuchOption);
    // A refused choice leaves no entry behind, not even an empty one.
    EXPECT_TRUE(queue->partialSelections().empty());
    EXPECT_TRUE(queue->partialFreeText().empty());

    // An approval has no questions, so the answering methods refuse its row under its own ID and
    // nothing reaches the harness.
    block(approval("a1", "ls", 1100));
    const QueueItem approvalRow = row(ApprovalID{"a1"});
    const Outcome approvalRefused{Outcome::NoSuchOption{{ApprovalID{"a1"}}}};
    EXPECT_EQ(queue->chooseOption(approvalRow, "colour", 0), approvalRefused);
    EXPECT_EQ(queue->setFreeText(approvalRow, "colour", "x"), approvalRefused);
    EXPECT_EQ(queue->chooseOptionAndSubmit(approvalRow, 0), approvalRefused);
    EXPECT_EQ(queue->submitAnswer(approvalRow), Outcome{Outcome::NothingSelected{}});
    EXPECT_EQ(queue->firstUnansweredQuestion(approvalRow.request), std::nullopt);
    EXPECT_EQ(codex->deliveries(), 0);
}

TEST_F(QuestionAnswerTest, MultipleChoiceTogglesAndSingleChoiceReplaces) {
    const QueueItem item =
        askRow({question("tags", {"A", "B", "C"}, true, true), question("pick", {"X", "Y"}, false, true)});
    // The steps run in order on one queue, and each expectation includes what earlier steps left
    // behind, so they cannot be reordered or run alone.
    struct Step {
        std::string name;
        std::function<Outcome()> act;
        Outcome outcome;
        ApprovalQueue::Selections selections;
        ApprovalQueue::FreeText freeText;
    };
    // Two questions are open at first. Choosing a tag leaves 1; taking the last tag away brings it
    // back to 2, because the empty list that stays under "tags" does not count as an answer.
    const std::vector<Step> steps = {
        {"choose 0",
         [&] { return queue->chooseOption(item, "tags", 0); },
         recorded(1),
         {{"tags", {"A"}}},
         {}},
        {"choose 2",
         [&] { return queue->chooseOption(item, "tags", 2); },
         recorded(1),
         {{"tags", {"A", "C"}}},
         {}},
        {"choose 0 again",
         [&] { return queue->chooseOption(item, "tags", 0); },
         recorded(1),
         {{"tags", {"C"}}},
         {}},
        {"choose 2 again",
         [&] { return queue->chooseOption(item, "tags", 2); },
         recorded(2),
         {{"tags", {}}},
         {}},
        {"type on the single choice",
         [&] { return queue->setFreeText(item, "pick", "mine"); },
         recorded(1),
         {{"tags", {}}},
         {{"pick", "mine"}}},
        {"choosing replaces the text",
         [&] { return queue->chooseOption(item, "pick", 1); },
         recorded(1),
         {{"tags", {}}, {"pick", {"Y"}}},
         {}},
        {"the same option stays chosen",
         [&] { return queue->chooseOption(item, "pick", 1); },
         recorded(1),
         {{"tags", {}}, {"pick", {"Y"}}},
         {}},
        {"a trimmed text replaces the option",
         [&] { return queue->setFreeText(item, "pick", "  ours \n"); },
         recorded(1),
         {{"tags", {}}},
         {{"pick", "ours"}}},
        {"a blank text removes it",
         [&] { return queue->setFreeText(item, "pick", " \n\t "); },
         recorded(2),
         {{"tags", {}}},
         {}},
        {"text beside options of a multiple choice",
         [&] {
             // The outcome of this first call is not checked. On a multiple choice the text joins
             // the option instead of replacing it, so both are expected afterwards.
             queue->chooseOption(item, "tags", 0);
             return queue->setFreeText(item, "tags", "T");
         },
         recorded(1),
         {{"tags", {"A"}}},
         {{"tags", "T"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The step has to run before the two reads below, which look at the state it leaves.
        EXPECT_EQ(step.act(), step.outcome);
        EXPECT_EQ(queue->selections(q1), step.selections);
        EXPECT_EQ(queue->freeText(q1), step.freeText);
    }
    // "tags" now has an option and a text, while the blank text left "pick" without either.
    EXPECT_EQ(queue->firstUnansweredQuestion({asked})->id, "pick");
}

TEST_F(QuestionAnswerTest, TheComposedAnswerListsTypedTextAfterTheChosenLabels) {
    // The three questions cover options with text, text instead of the one option, and text where
    // there are no options at all.
    const QueueItem item = askRow({question("tags", {"A", "B"}, true, true),
                                   question("pick", {"X"}, false, true), question("note", {}, true, true)});
    queue->chooseOption(item, "tags", 0);
    queue->chooseOption(item, "tags", 1);
    queue->setFreeText(item, "tags", "T");
    queue->setFreeText(item, "pick", "own");
    queue->setFreeText(item, "note", "only text");

    // "T" appears twice: after the chosen labels of "tags" and again as its free text. "pick" and
    // "note" were answered by text alone and get no entry among the selections.
    const InputAnswer expected{
        .selections = {{"tags", {"A", "B", "T"}}},
        .freeText = {{"tags", "T"}, {"pick", "own"}, {"note", "only text"}},
    };
    // Composing changes nothing in the queue, so the submission that follows sends the same
    // answer.
    EXPECT_EQ(queue->composeAnswer(asked), expected);
    EXPECT_EQ(queue->submitAnswer(item), (Outcome{Outcome::Answered{q1}}));
    ASSERT_EQ(codex->answered.size(), 1u);
    EXPECT_EQ(codex->answered[0].second, expected);
}

TEST_F(QuestionAnswerTest, NothingIsSentWhileAQuestionIsUnanswered) {
    const QueueItem item = askRow({question("first", {"A", "B"}), question("second", {"C", "D"})});
    queue->chooseOption(item, "first", 0);
    // An early submission is not an error: it reports the remaining count, as recording a choice
    // does, and keeps what was chosen.
    EXPECT_EQ(queue->submitAnswer(item), recorded(1));
    EXPECT_EQ(queue->unansweredCount(asked), 1);
    EXPECT_TRUE(codex->answered.empty());

    // A request without questions sends an empty answer.
    const InputRequest empty = input("q2", {}, 1200);
    ask(empty);
    // There is no question to take the option, so this is refused, whereas submitAnswer below
    // finds zero questions open and sends.
    EXPECT_EQ(queue->chooseOptionAndSubmit(row(empty.id), 0), (Outcome{Outcome::NoSuchOption{{empty.id}}}));
    EXPECT_EQ(queue->submitAnswer(row(empty.id)), (Outcome{Outcome::Answered{empty.id}}));
    ASSERT_EQ(codex->answered.size(), 1u);
    EXPECT_EQ(codex->answered[0].second, InputAnswer{});
}

TEST_F(QuestionAnswerTest, OneTapAnswersTheQuestionsInOrderAndSendsWithTheLast) {
    const QueueItem item = askRow({question("first", {"A", "B"}), question("second", {"C", "D"})});
    // A refused option does not move on to the next question; the call after it still answers
    // "first".
    EXPECT_EQ(queue->chooseOptionAndSubmit(item, 5), noSuchOption);
    EXPECT_EQ(queue->chooseOptionAndSubmit(item, 1), recorded(1));
    EXPECT_TRUE(codex->answered.empty());
    queue->refresh();
    // This call takes no row and works on the selected one. Option 0 of "second" completes the
    // answer, so the same call sends it.
    EXPECT_EQ(queue->chooseOptionForSelected(0), (Outcome{Outcome::Answered{q1}}));
    ASSERT_EQ(codex->answered.size(), 1u);
    EXPECT_EQ(codex->answered[0].second, (InputAnswer{.selections = {{"first", {"B"}}, {"second", {"C"}}}}));
    // The request left the queue when it was sent, so no row is selected any more.
    EXPECT_EQ(queue->chooseOptionForSelected(0), Outcome{Outcome::NothingSelected{}});
}

TEST_F(QuestionAnswerTest, OneTapOnAFullyAnsweredRequestChangesTheLastQuestion) {
    struct Case {
        std::string name;
        bool multiple;
        std::vector<std::string> sent;
    };
    // "C" is recorded first and the tap then picks "D": a single choice ends with "D" alone, a
    // multiple choice with both.
    const std::vector<Case> cases = {
        {"single choice replaces", false, {"D"}},
        {"multiple choice toggles", true, {"C", "D"}},
    };
    // The adapter's list of answers grows across the cases, so the expected size is 1 after the
    // first and 2 after the second.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases ask under the ID q1, so the request answered in the first one has to be
        // forgotten before the second.
        forgetAnsweredRequests();
        codex->failure = AdapterError::io("The harness hung up.");
        const QueueItem item = askRow({question("first", {"A"}), question("last", {"C", "D"}, c.multiple)});
        queue->chooseOption(item, "first", 0);
        queue->chooseOption(item, "last", 0);
        // The first submission fails and keeps the half-made answer.
        EXPECT_EQ(queue->submitAnswer(item), (Outcome{Outcome::Failed{{q1}, "The harness hung up."}}));
        EXPECT_EQ(queue->selections(q1).at("last"), std::vector<std::string>{"C"});

        codex->failure.reset();
        // No question is left open, so the tap goes to the last one and sends straight away.
        EXPECT_EQ(queue->chooseOptionAndSubmit(item, 1), (Outcome{Outcome::Answered{q1}}));
        ASSERT_EQ(codex->answered.size(), static_cast<std::size_t>(++n));
        EXPECT_EQ(codex->answered.back().second.selections.at("last"), c.sent);
    }
}

TEST_F(QuestionAnswerTest, AHarnessThatCannotTakeAnswersIsNamedWithWhereToGo) {
    AdapterCapabilities capabilities = fullCapabilities();
    // Switched off before the row is made, because the row itself carries the result in
    // canResolveHere.
    capabilities.resolvesInputRequests = false;
    codex->setCapabilities(capabilities);
    const QueueItem item = askRow({question("pick", {"A"}, false, true)});
    ASSERT_FALSE(item.canResolveHere);

    EXPECT_EQ(queue->chooseOption(item, "pick", 0), unavailable());
    EXPECT_EQ(queue->setFreeText(item, "pick", "x"), unavailable());
    EXPECT_EQ(queue->submitAnswer(item), unavailable());
    EXPECT_EQ(queue->chooseOptionAndSubmit(item, 0), unavailable());
    // What the request does not have is reported first.
    EXPECT_EQ(queue->chooseOption(item, "other", 0), noSuchOption);
    EXPECT_EQ(queue->chooseOption(item, "pick", 1), noSuchOption);
    EXPECT_TRUE(queue->partialSelections().empty());
    EXPECT_EQ(codex->deliveries(), 0);
}

TEST_F(QuestionAnswerTest, ARequestThatLeavesTakesItsHalfMadeAnswerWithIt) {
    const QueueItem item = askRow({question("first", {"A"}, false, true), question("second", {"B"})});
    queue->chooseOption(item, "first", 0);
    // The text replaces the option on this single choice, so together with the choice for "second"
    // below, both the selections and the free text hold something that has to disappear.
    queue->setFreeText(item, "first", "typed");

    // The harness no longer holds the question when it is sent.
    queue->chooseOption(item, "second", 0);
    // Unlike the io error above, which keeps the half-made answer for another try, this one counts
    // as resolved elsewhere and removes the row.
    codex->failure = AdapterError::inputNoLongerPending(q1);
    EXPECT_EQ(queue->submitAnswer(item),
              (Outcome{Outcome::Resolved{{q1}, {ApprovalResolution::ResolvedElsewhere{}}}}));
    EXPECT_TRUE(queue->items().empty());
    EXPECT_TRUE(queue->partialSelections().empty());
    EXPECT_TRUE(queue->partialFreeText().empty());

    // Answered in the harness: the next refresh drops what was recorded.
    codex->failure.reset();
    const InputRequest again = input("q2", {question("first", {"A"})}, 1200);
    ask(again);
    queue->chooseOption(row(again.id), "first", 0);
    EXPECT_FALSE(queue->selections(again.id).empty());
    answeredInHarness(again.id);
    // Nothing is submitted for q2, so it is the refresh that notices the request has gone and
    // drops its choices.
    queue->refresh();
    EXPECT_TRUE(queue->selections(again.id).empty());
    EXPECT_TRUE(queue->partialSelections().empty());
}

}  // namespace
}  // namespace glim
