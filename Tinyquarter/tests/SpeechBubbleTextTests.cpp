/*
 * Checks the choice of text for a session card's speech bubble: the first question's prompt, else
 * the card's last words with outer whitespace trimmed, else nothing.
 */
#include "Tinyquarter/SessionCard/SpeechBubbleText.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

QueueItem question(std::string prompt) {
    InputRequest input;
    input.questions.push_back({.id = "q1", .prompt = std::move(prompt)});
    // With a second question present, the blank-prompt case shows that the fallback goes to
    // lastSaid and not on to "second".
    input.questions.push_back({.id = "q2", .prompt = "second"});
    return QueueItem{.request = PendingRequest{input}};
}

// Carries no request, just a finding that hides values, so the bubble must stay empty even though
// the card has last words.
QueueItem secretWrite() {
    QueueItem item;
    item.files.fileRiskFindings =
        std::vector<RiskClassifier::Finding>{{.matched = ".env", .reason = "secrets", .hidesValues = true}};
    return item;
}

TEST(SpeechBubbleText, TheQuestionAskedElseWhatWasLastSaidElseNothing) {
    SessionCard card;
    card.lastSaid = "  \nAll tests pass.\n ";
    const QueueItem asking = question("Which branch?");
    const QueueItem blank = question("");
    const QueueItem secret = secretWrite();
    const QueueItem plain;
    EXPECT_EQ(speechBubbleText(card), "All tests pass.");
    EXPECT_EQ(speechBubbleText(card, &asking), "Which branch?");
    EXPECT_EQ(speechBubbleText(card, &blank), "All tests pass.") << "an empty first prompt falls back";
    EXPECT_EQ(speechBubbleText(card, &secret), std::nullopt) << "nothing next to a secret file";
    EXPECT_EQ(speechBubbleText(card, &plain), "All tests pass.");
    // Whitespace alone trims to nothing and counts as nothing said, like the reset value below.
    card.lastSaid = " \n\t";
    EXPECT_EQ(speechBubbleText(card), std::nullopt);
    card.lastSaid.reset();
    EXPECT_EQ(speechBubbleText(card), std::nullopt);
}

}  // namespace
}  // namespace glim::app
