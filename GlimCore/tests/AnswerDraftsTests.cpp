/*
 * Checks that `AnswerDrafts` keeps choices and written text per request and composes them into an
 * `InputAnswer`. Three requests with the same two questions are filled in differently, read back,
 * and then two are removed by different routes, so that anything leaking between requests would
 * show up in the counts or in the first request's answer.
 */
#include "GlimCore/Queue/AnswerDrafts.hpp"

#include <gtest/gtest.h>

namespace glim {
namespace {

InputRequest::Question question(std::string id, bool allowsMultiple) {
    return {.id = std::move(id),
            .prompt = "Which?",
            .options = {{"A", std::nullopt}, {"B", std::nullopt}},
            .allowsMultiple = allowsMultiple,
            .allowsFreeText = true};
}

InputRequest request(std::string id) {
    InputRequest made;
    made.id = {std::move(id)};
    made.questions = {question("tags", true), question("pick", false)};
    return made;
}

// The queue keeps the drafts of every waiting question side by side: what one request records,
// or loses, leaves the others as they were.
TEST(AnswerDraftsTest, EachRequestsDraftIsRecordedAndDroppedOnItsOwn) {
    const InputRequest first = request("q1");
    const InputRequest second = request("q2");
    const InputRequest third = request("q3");
    AnswerDrafts drafts;
    drafts.choose(first.id, first.questions[0], "A");
    drafts.write(first.id, first.questions[0], "T");
    drafts.write(first.id, first.questions[1], "own");
    drafts.choose(second.id, second.questions[1], "B");
    drafts.write(third.id, third.questions[1], "mine");

    EXPECT_EQ(drafts.unansweredCount(first), 0);
    // Text written for the multiple-choice `tags` joins its selections as well as the free text;
    // for the single-choice `pick` it appears as free text only.
    EXPECT_EQ(drafts.compose(first), (InputAnswer{.selections = {{"tags", {"A", "T"}}},
                                                  .freeText = {{"tags", "T"}, {"pick", "own"}}}));
    EXPECT_EQ(drafts.unansweredCount(second), 1);
    // Compared by address: the result points into the request passed in, so that request must
    // outlive it.
    EXPECT_EQ(drafts.firstUnanswered(second), &second.questions[0]);
    EXPECT_EQ(drafts.compose(second), (InputAnswer{.selections = {{"pick", {"B"}}}}));

    // The predicate returns true for drafts to keep, so only the second request's go.
    drafts.keepOnly([&](const InputRequestID& id) { return id != second.id; });
    drafts.drop(third.id);
    EXPECT_EQ(drafts.selectionsOf(second.id), AnswerDrafts::Selections{});
    EXPECT_EQ(drafts.freeTextOf(third.id), AnswerDrafts::FreeText{});
    EXPECT_EQ(drafts.unansweredCount(second), 2);
    EXPECT_EQ(drafts.selections().size(), 1u);
    EXPECT_EQ(drafts.freeText().size(), 1u);
    EXPECT_EQ(drafts.compose(first).freeText, (AnswerDrafts::FreeText{{"tags", "T"}, {"pick", "own"}}));
}

}  // namespace
}  // namespace glim
