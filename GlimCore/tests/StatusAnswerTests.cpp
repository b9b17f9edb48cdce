/*
 * Checks how an owner's status answers a pending approval or question: available and busy leave it
 * open, while away and off decline it with an instruction text. The tests follow one path: start a
 * session in a World, raise a request, refresh the queue to get its item, and pass that item to
 * the answerer. They then compare the outcome, the messages the harness received and what the
 * store still holds as pending or owed. The request must exist before the refresh, and most steps
 * expect exactly one item in the queue.
 */
#include "GlimCore/OwnerStatus/StatusAnswerer.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/tests/OwnerStatusFixtures.hpp"

namespace glim::ownerstatus_test {
namespace {

// The expected texts are spelled out in full, so a changed word in a built-in instruction fails
// these tests. The away texts let other work go on, while the off texts tell the agent to stop.
const std::string awayApproval =
    "I am away. Continue everything that needs no approval. Re-attempt gated commands only when nothing "
    "else remains; if denied again, end the turn listing what is owed.";
const std::string awayQuestion =
    "I am away and cannot choose. Do not choose on my behalf. Carry on with whatever needs no answer, then "
    "end the turn listing the decisions still owed.";
const std::string offApproval = "I am done for the day. Stop now and end the turn listing what is owed.";
const std::string offQuestion = "I am done for the day. Stop now and list the decisions you need from me.";
// Sent in place of the instruction when an operation already denied in the current turn is asked
// for again.
const std::string awayRepeat =
    "Still away \u2014 stop retrying this. End the turn now, listing what is owed.";
const std::string offRepeat = "Still off \u2014 stop. End the turn now, listing what is owed.";

// Gives each test a new World with session "s" running. Tests that loop over cases build a further
// World per case, because they reuse request ids and would otherwise inherit owed work.
class StatusAnswerTest : public ::testing::Test {
protected:
    World world;

    void SetUp() override { world.startSession("s"); }

    // Refreshes the queue and expects a single item. ASSERT_EQ cannot be used in a function that
    // returns a value, so an empty queue records a failure and yields a default item, which avoids
    // calling front() on an empty vector.
    OwnerStatusQueue::Item only() {
        std::vector<OwnerStatusQueue::Item> items = world.queue->refresh();
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? OwnerStatusQueue::Item{} : items.front();
    }

    // The default configuration has no standing instructions, so the built-in texts apply. Because
    // it goes through only(), a request must be answered before the next one is raised.
    StatusAnswerOutcome answer(OwnerStatus status, const Configuration& configuration = {}) {
        return world.queue->answerer().answerByStatus(only(), status, configuration);
    }

    const Agent& agent() {
        snapshot_ = world.store->snapshot();
        return snapshot_.agents.at(0);
    }

private:
    Snapshot snapshot_;
};

// A message without a decision is skipped; the check comes first because dereferencing an empty
// one is not allowed.
bool anyApproval(const std::vector<Sent>& sent) {
    for (const Sent& each : sent) {
        if (each.decision && std::holds_alternative<ApprovalDecision::Approve>(each.decision->value))
            return true;
    }
    return false;
}

TEST_F(StatusAnswerTest, NoStatusEverApproves) {
    struct Case {
        OwnerStatus status;
        RequestKind kind;
        StatusAnswerOutcome outcome;
        std::vector<Sent> sent;
    };
    const PendingRequestID approvalID{ApprovalID{"a1"}};
    const PendingRequestID questionID{InputRequestID{"q1"}};
    // A status that holds is reported as Failed with an explaining text, although nothing was
    // tried on the harness.
    const auto held = [](PendingRequestID id, const char* text) {
        return StatusAnswerOutcome{StatusAnswerOutcome::Failed{std::move(id), text}};
    };
    // The resolution keeps the status that caused the denial, so away and off give different
    // outcomes.
    const auto deniedBy = [&](OwnerStatus status) {
        return StatusAnswerOutcome{StatusAnswerOutcome::Resolved{
            approvalID, ApprovalResolution{ApprovalResolution::DeniedByStatus{status}}}};
    };
    const StatusAnswerOutcome declined{StatusAnswerOutcome::Declined{{"q1"}}};
    // Pairs four statuses with both request kinds. An empty last field means that the harness must
    // receive nothing.
    const std::vector<Case> cases = {
        {OwnerStatus::available,
         RequestKind::approval,
         held(approvalID, "status available holds \u2014 nothing to answer"),
         {}},
        {OwnerStatus::available,
         RequestKind::question,
         held(questionID, "status available holds \u2014 nothing to answer"),
         {}},
        {OwnerStatus::busy,
         RequestKind::approval,
         held(approvalID, "status busy holds \u2014 nothing to answer"),
         {}},
        {OwnerStatus::busy,
         RequestKind::question,
         held(questionID, "status busy holds \u2014 nothing to answer"),
         {}},
        {OwnerStatus::away, RequestKind::approval, deniedBy(OwnerStatus::away), {denied("a1", awayApproval)}},
        {OwnerStatus::away, RequestKind::question, declined, {declinedWith("q1", awayQuestion)}},
        {OwnerStatus::off, RequestKind::approval, deniedBy(OwnerStatus::off), {denied("a1", offApproval)}},
        {OwnerStatus::off, RequestKind::question, declined, {declinedWith("q1", offQuestion)}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(fmt::format("{} {}", toString(test.status), toString(test.kind)));
        World fresh;
        fresh.startSession("s");
        if (test.kind == RequestKind::approval)
            fresh.block("s", "a1", "make deploy");
        else
            fresh.ask("s", "q1");
        const std::vector<OwnerStatusQueue::Item> items = fresh.queue->refresh();
        ASSERT_EQ(items.size(), 1u);

        EXPECT_EQ(fresh.queue->answerer().answerByStatus(items[0], test.status, {}), test.outcome);
        EXPECT_EQ(fresh.harness->sent(), test.sent);
        EXPECT_FALSE(anyApproval(fresh.harness->sent()));

        // Kept in a local because owedAgent refers into it; a temporary snapshot would be gone by
        // the next line.
        const Snapshot after = fresh.store->snapshot();
        const Agent& owedAgent = after.agents.at(0);
        if (declines(test.status)) {
            EXPECT_EQ(after.pendingCount(), 0u);
            // A denied approval is owed as its operation text, a declined question as one more in
            // a count: {"make deploy"} with 0, or no text with 1.
            const OwedWork owed =
                test.kind == RequestKind::approval ? OwedWork{{"make deploy"}, 0} : OwedWork{{}, 1};
            EXPECT_EQ(owedAgent.owed, owed);
        } else {
            // A held request stays pending for the owner, and since nothing was refused, nothing
            // is owed.
            EXPECT_EQ(after.pendingCount(), 1u);
            EXPECT_TRUE(owedAgent.owed.isEmpty());
        }
    }
}

TEST_F(StatusAnswerTest, ADeclinedQuestionLosesItsHalfTypedAnswers) {
    world.ask("s", "q1");
    EXPECT_EQ(answer(OwnerStatus::away), StatusAnswerOutcome{StatusAnswerOutcome::Declined{{"q1"}}});
    // Declining must also make the queue drop what it keeps under that question's id.
    EXPECT_EQ(world.queue->forgotten, std::vector<std::string>{"q1"});
}

TEST_F(StatusAnswerTest, TheOwnersTrimmedInstructionReplacesTheBuiltInOne) {
    Configuration configuration;
    // The map is keyed by the status name. Whitespace is trimmed at both ends, so the harness gets
    // "Queue the deploy for me." without the spaces and the line break.
    configuration.standingInstructions["away"] = {.approval = "  Queue the deploy for me.\n",
                                                  .question = "Pick nothing."};
    // A text that is blank after trimming counts as not set, just like nullopt, and both fall back
    // to the built-in instruction.
    configuration.standingInstructions["off"] = {.approval = "   ", .question = std::nullopt};

    world.block("s", "a1", "make deploy");
    answer(OwnerStatus::away, configuration);
    world.ask("s", "q1");
    answer(OwnerStatus::away, configuration);
    // Uses another operation than a1 on purpose: a second "make deploy" in this turn would count
    // as a repeat and get the repeat text instead.
    world.block("s", "a2", "make test");
    answer(OwnerStatus::off, configuration);
    world.ask("s", "q2");
    answer(OwnerStatus::off, configuration);

    EXPECT_EQ(
        world.harness->sent(),
        (std::vector<Sent>{denied("a1", "Queue the deploy for me."), declinedWith("q1", "Pick nothing."),
                           denied("a2", offApproval), declinedWith("q2", offQuestion)}));
}

TEST_F(StatusAnswerTest, ARetriedOperationGetsTheRepeatTextWithinTheTurn) {
    struct Case {
        OwnerStatus status;
        std::string instruction;
        std::string repeat;
    };
    for (const Case& test : {Case{OwnerStatus::away, awayApproval, awayRepeat},
                             Case{OwnerStatus::off, offApproval, offRepeat}}) {
        SCOPED_TRACE(toString(test.status));
        World fresh;
        fresh.startSession("s");
        // Returns nothing, so ASSERT_EQ is allowed and stops the lambda before items[0] is read
        // from an empty list.
        const auto answerOnly = [&](const StatusAnswerer::Instruction& instruction) {
            const std::vector<OwnerStatusQueue::Item> items = fresh.queue->refresh();
            ASSERT_EQ(items.size(), 1u);
            fresh.queue->answerer().answerAgainByStatus(items[0], test.status, instruction);
        };
        // The dereference is valid because away and off have a built-in text for both kinds.
        const auto standing = [&](RequestKind kind) {
            return std::string(*defaultInstruction(test.status, kind));
        };
        const auto own = [](RequestKind) { return std::string("Leave it for tomorrow."); };

        fresh.block("s", "a1", "make deploy");
        answerOnly(standing);
        // The same operation comes back: firmer text, whatever the owner's own words.
        fresh.block("s", "a2", "make deploy");
        answerOnly(own);
        // Another operation, and a question, still get the instruction.
        fresh.block("s", "a3", "make test");
        answerOnly(own);
        fresh.ask("s", "q1");
        answerOnly(standing);
        // A second question in the same turn gets the same text as the first, as repeats are
        // recognised for operations and not for questions.
        fresh.ask("s", "q2");
        answerOnly(standing);
        // A new turn starts with nothing owed.
        fresh.turnStarted("s");
        // The same operation as a1 and a2, yet it gets the first-time instruction, because the
        // denials of the earlier turn no longer count.
        fresh.block("s", "a4", "make deploy");
        answerOnly(standing);

        const std::string question(*defaultInstruction(test.status, RequestKind::question));
        // The order shows the whole path: a2 repeats a1 and gets the repeat text although own was
        // passed, a3 gets the owner's words, and a4 starts again with the instruction.
        EXPECT_EQ(fresh.harness->sent(),
                  (std::vector<Sent>{denied("a1", test.instruction), denied("a2", test.repeat),
                                     denied("a3", "Leave it for tomorrow."), declinedWith("q1", question),
                                     declinedWith("q2", question), denied("a4", test.instruction)}));
    }
}

TEST_F(StatusAnswerTest, RequestsThatCannotBeAnsweredHereAreRefusedWithoutSending) {
    world.block("s", "a1", "make deploy");
    OwnerStatusQueue::Item item = only();
    // Changes the test's own copy of the item. The flag alone is enough for a refusal, and the
    // request stays pending in the store.
    item.canResolveHere = false;
    EXPECT_EQ(world.queue->answerer().answerByStatus(item, OwnerStatus::away, {}),
              (StatusAnswerOutcome{
                  StatusAnswerOutcome::ResolutionUnavailable{item.request.id(), "Codex", std::nullopt}}));

    // Resolves the request behind the back of the item, which still describes it as pending. With
    // the flag set again, the answerer gets far enough to notice that the request is gone and
    // answers NothingSelected.
    world.store->resolveApproval({"a1"}, {ApprovalResolution::ResolvedElsewhere{}}, ResolutionRoute::harness,
                                 false, world.clock->now());
    item.canResolveHere = true;
    EXPECT_EQ(world.queue->answerer().answerByStatus(item, OwnerStatus::away, {}),
              StatusAnswerOutcome{StatusAnswerOutcome::NothingSelected{}});

    // A harness that cannot decline questions leads to the same outcome as an item that cannot be
    // resolved here.
    world.harness->capabilities.declinesInputRequests = false;
    world.ask("s", "q1");
    const OwnerStatusQueue::Item question = only();
    EXPECT_EQ(world.queue->answerer().answerByStatus(question, OwnerStatus::off, {}),
              (StatusAnswerOutcome{
                  StatusAnswerOutcome::ResolutionUnavailable{question.request.id(), "Codex", std::nullopt}}));

    EXPECT_TRUE(world.harness->sent().empty());
    // What remains is q1, since a1 was resolved in the store above.
    EXPECT_EQ(world.pendingCount(), 1u);
}

TEST_F(StatusAnswerTest, HarnessFailuresMapAsTheQueueMapsThem) {
    struct Case {
        std::string name;
        RequestKind kind;
        AdapterError error;
        // True when the error says that this very request is no longer pending; the same error
        // about another id is an ordinary failure.
        bool endsElsewhere;
    };
    const std::vector<Case> cases = {
        {"approval gone", RequestKind::approval, AdapterError::requestNoLongerPending({"r1"}), true},
        {"other approval gone", RequestKind::approval, AdapterError::requestNoLongerPending({"other"}),
         false},
        {"question gone", RequestKind::question, AdapterError::inputNoLongerPending({"r1"}), true},
        {"broken pipe", RequestKind::question, AdapterError::io("The harness hung up."), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        World fresh;
        fresh.startSession("s");
        if (test.kind == RequestKind::approval)
            fresh.block("s", "r1", "make deploy");
        else
            fresh.ask("s", "r1");
        // Throws while the answer is being delivered, so the answerer has to handle an error from
        // the harness itself.
        fresh.harness->before = [&](const Sent&) { throw test.error; };
        const std::vector<OwnerStatusQueue::Item> items = fresh.queue->refresh();
        ASSERT_EQ(items.size(), 1u);
        const PendingRequestID id = items[0].request.id();

        const StatusAnswerOutcome outcome =
            fresh.queue->answerer().answerByStatus(items[0], OwnerStatus::away, {});
        if (test.endsElsewhere) {
            // Questions end with the same ApprovalResolution as approvals here. If the request is
            // already gone at the harness, the store must drop it too, or it would stay in the
            // queue with nobody to answer it.
            EXPECT_EQ(outcome, (StatusAnswerOutcome{StatusAnswerOutcome::Resolved{
                                   id, ApprovalResolution{ApprovalResolution::ResolvedElsewhere{}}}}));
            EXPECT_EQ(fresh.pendingCount(), 0u);
        } else {
            // Other errors pass their description on and leave the request pending, so it can
            // still be answered.
            EXPECT_EQ(outcome,
                      (StatusAnswerOutcome{StatusAnswerOutcome::Failed{id, test.error.description()}}));
            EXPECT_EQ(fresh.pendingCount(), 1u);
        }
        // Nothing is owed for an answer the harness did not take.
        EXPECT_TRUE(fresh.store->snapshot().agents.at(0)->owed.isEmpty());
    }
}

}  // namespace
}  // namespace glim::ownerstatus_test
