/*
 * Builds explanation cards over a controller that has been brought to a chosen state, then
 * compares what they show: label texts, chips and their colours, the progress bar and the icon.
 * CardWorld takes a request through a reading whose runner is held until the test answers or fails
 * it, so a state is reached on demand. The card is made only after that, and is checked as its
 * constructor left it. The last test writes pictures for a person to look at.
 */
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/ExplainController/ExplainCardView.hpp"
#include "Tinyquarter/ExplainController/ExplainChip.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/explain/ExplainTesting.hpp"

namespace glim::app {
namespace {

using glim::testing::settle;
using testing::approvalItem;
using testing::ExplainWorld;
using Finding = ScriptExplanation::Finding;
using Kind = Finding::Kind;

// findChildren searches at any depth, so comparing the whole list also proves that the card holds
// no further label.
std::vector<std::string> labelTexts(const QWidget& card) {
    std::vector<std::string> texts;
    for (const auto* label : card.findChildren<TextLabel*>()) texts.push_back(label->text().toStdString());
    return texts;
}

// Keeps the card's row breaks, so a test can check how the chips wrap as well as what they say.
std::vector<std::vector<std::string>> chipTexts(const ExplainCardView& card) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : card.chipRows()) {
        rows.emplace_back();
        for (const auto* chip : row) rows.back().push_back(chip->text());
    }
    return rows;
}

// A controller whose request has reached the state the test needs, through a real reading.
struct CardWorld {
    // Declared before the controller because members are built in this order and destroyed in
    // reverse: make() needs the world, and the controller goes first.
    ExplainWorld world;
    std::unique_ptr<ExplainController> controller = world.make();

    // Leaves the request in its reading state. The wait makes sure the runner holds a call before
    // a caller goes on to answer or fail it.
    void read(const QueueItem& item) {
        controller->applySnapshot(testing::snapshotOf({item}));
        controller->explain(item, nullptr, {});
        ASSERT_TRUE(world.held.waitForCalls(1));
    }
    // The answer may reach the controller's state after answer() has returned, hence the wait for
    // Ready before a card is built.
    void ready(const QueueItem& item, ScriptExplanation explanation) {
        read(item);
        world.held.answer(std::move(explanation));
        ASSERT_TRUE(settle(
            [&] { return std::holds_alternative<ExplainState::Ready>(controller->state(item).value); }));
    }
    // The 30 seconds are only a number inside the error, so nothing waits that long. The number
    // comes back in the message the card shows.
    void failed(const QueueItem& item) {
        read(item);
        world.held.fail(std::make_exception_ptr(ScriptExplainError::timedOut(30)));
        ASSERT_TRUE(settle(
            [&] { return std::holds_alternative<ExplainState::Failed>(controller->state(item).value); }));
    }
    // Call this once the request is in the state to be shown. The card is handed the controller by
    // reference, so it should go before this world does.
    std::unique_ptr<ExplainCardView> card(const QueueItem& item, AgentIconRenderer* icons = nullptr) {
        return std::make_unique<ExplainCardView>(item, testing::claudeProvider(), *controller, icons);
    }
};

// Deliberately out of the card's order and with the two deletions apart, so that a card listing
// findings as they come would fail.
const std::vector<Finding> everyKind{
    {Kind::reads, {1}, "Reads the build folder."},
    {Kind::deletes, {3}, "Removes build."},
    {Kind::runs, {1}, "Runs python3."},
    {Kind::network, {2}, "Fetches a wheel."},
    {Kind::writes, {2}, "Writes build/out.txt."},
    {Kind::deletes, {3}, "Removes the cache."},
};

// The script has one line and the title says "1 lines": the number is put in without a singular
// form. The reading is still held while the card is examined, which is why there are neither chips
// nor a footer.
TEST(ExplainCard, ShowsTheReadingWithItsProviderAndTheLineCountUnsingularised) {
    CardWorld world;
    const QueueItem item = approvalItem("python3 -c \"import shutil; shutil.rmtree('build')\"");
    world.read(item);
    const auto card = world.card(item);
    EXPECT_EQ(card->title()->text().toStdString(), "· · ·   Reading 1 lines…");
    const auto texts = labelTexts(*card);
    EXPECT_NE(std::ranges::find(texts, "Claude Code · haiku · usually under 10 s. esc stops it."),
              texts.end());
    // The bar declares no meta-object of its own, so it is told apart by its type.
    std::vector<PixelBarView*> bars;
    for (auto* child : card->findChildren<QWidget*>())
        if (auto* bar = dynamic_cast<PixelBarView*>(child)) bars.push_back(bar);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars.front()->accessibleName(), "Reading script");
    EXPECT_TRUE(card->chipRows().empty());
    EXPECT_EQ(card->footer(), nullptr);
    // Lets the held reading finish, so that none is left waiting when the world is destroyed.
    world.world.held.answer(testing::explanationOf("Done."));
}

// Six findings of five kinds give five chips: the two deletions share "DELETES 2" and the others
// count 1 each. The order goes by kind, not by finding, so READS comes last although it is first
// in the list.
TEST(ExplainCard, CountsEveryKindInRowsOfThreeThenTwo) {
    CardWorld world;
    const QueueItem item = approvalItem(testing::heredoc);
    world.ready(item, testing::explanationOf("Deletes the build folder.", everyKind, {"What tidy.sh does."}));
    const auto card = world.card(item);
    EXPECT_EQ(chipTexts(*card), (std::vector<std::vector<std::string>>{{"DELETES 2", "NETWORK 1", "WRITES 1"},
                                                                       {"RUNS 1", "READS 1"}}));
    // Compares addresses, not values: the chip must refer to the palette's own entry, and another
    // colour that happened to look the same would not pass.
    EXPECT_EQ(&card->chipRows()[0][0]->colour(), &palette::negative());
    EXPECT_EQ(&card->chipRows()[0][1]->colour(), &palette::explainNetwork());
    EXPECT_EQ(&card->chipRows()[0][2]->colour(), &palette::positive());
    EXPECT_EQ(&card->chipRows()[1][1]->colour(), &palette::secondaryLabel());
    // What the reading could not tell has a chip of its own, outside chipRows(), counting the one
    // entry passed beside the findings.
    ASSERT_NE(card->couldntTellChip(), nullptr);
    EXPECT_EQ(card->couldntTellChip()->text(), "COULDN'T TELL 1");
    EXPECT_TRUE(card->couldntTellChip()->isDashed());
    EXPECT_EQ(card->title()->text().toStdString(), "Deletes the build folder.");
    EXPECT_EQ(card->footer()->text().toStdString(), "Read by Claude Code · haiku. It can be wrong.");
    // A chip is its text's width plus 10 by 16.
    const ExplainChip& chip = *card->chipRows()[0][0];
    // The height is exact, but the width depends on the font, so only the fixed 10 that the text
    // is added to is checked.
    EXPECT_EQ(chip.sizeHint().height(), 16);
    EXPECT_GT(chip.sizeHint().width(), 10);
}

// Without findings or open questions there is no empty chip row and no "COULDN'T TELL 0". The
// exact list of two labels rules out other text.
TEST(ExplainCard, APlainReadingShowsOnlyItsHeaderAndFooter) {
    CardWorld world;
    const QueueItem item = approvalItem(testing::heredoc);
    world.ready(item, testing::explanationOf("Prints a greeting."));
    const auto card = world.card(item);
    EXPECT_TRUE(card->chipRows().empty());
    EXPECT_EQ(card->couldntTellChip(), nullptr);
    EXPECT_EQ(labelTexts(*card), (std::vector<std::string>{"Prints a greeting.",
                                                           "Read by Claude Code · haiku. It can be wrong."}));
    EXPECT_FALSE(card->isFailedLook());
}

TEST(ExplainCard, AFailureIsDrawnFaintWithItsMessage) {
    CardWorld world;
    const QueueItem item = approvalItem(testing::heredoc);
    world.failed(item);
    const auto card = world.card(item);
    EXPECT_TRUE(card->isFailedLook());
    // The single entry also shows that a failed card has no "Read by" footer.
    EXPECT_EQ(labelTexts(*card), std::vector<std::string>{"No answer from Claude Code in 30 s, so there's no "
                                                          "explanation. The script is unchanged above."});
}

// No picture is known for the provider's harness "elsewhere", so the card falls back to the
// harness of the request itself.
TEST(ExplainCard, AProviderWithoutAnIdentityDrawsTheSessionsOwnHarness) {
    CardWorld world;
    AgentIconRenderer icons = testing::projectRenderer();
    const QueueItem item = approvalItem(testing::heredoc);
    world.read(item);
    const ExplainProvider stranger{HarnessID{"elsewhere"}, "Elsewhere", "small"};
    const ExplainCardView card(item, stranger, *world.controller, &icons);
    const auto own = icons.icon(item.harness.spriteVariant, GlyphState::quiet, AgentIconRenderer::Style::head,
                                std::nullopt);
    // Both pictures are checked before they are dereferenced below.
    ASSERT_TRUE(own);
    ASSERT_TRUE(card.icon()->image());
    EXPECT_EQ(*card.icon()->image(), *own);
    EXPECT_EQ(card.icon()->size(), QSize(24, 24));
    world.world.held.answer(testing::explanationOf("Done."));
}

// The three requests share a script but differ in id, which gives each its own state. They are
// read one after another, so that an answer or a failure can only meet the call it is meant for.
TEST(ExplainCard, Pictures) {
    CardWorld world;
    AgentIconRenderer icons = testing::projectRenderer();
    const QueueItem reading = approvalItem(testing::heredoc, "a1");
    const QueueItem ready = approvalItem(testing::heredoc, "a2");
    const QueueItem failed = approvalItem(testing::heredoc, "a3");
    world.controller->applySnapshot(testing::snapshotOf({reading, ready, failed}));
    world.controller->explain(ready, nullptr, {});
    ASSERT_TRUE(world.world.held.waitForCalls(1));
    world.world.held.answer(
        testing::explanationOf("Deletes the build folder with shutil, then fetches pypi.org/simple.",
                               everyKind, {"What tidy.sh does."}));
    ASSERT_TRUE(settle(
        [&] { return std::holds_alternative<ExplainState::Ready>(world.controller->state(ready).value); }));
    world.controller->explain(failed, nullptr, {});
    ASSERT_TRUE(world.world.held.waitForCalls(2));
    world.world.held.fail(std::make_exception_ptr(ScriptExplainError::failed()));
    ASSERT_TRUE(settle(
        [&] { return std::holds_alternative<ExplainState::Failed>(world.controller->state(failed).value); }));
    // Started last and left unanswered, so its card still shows a reading while the pictures are
    // taken.
    world.controller->explain(reading, nullptr, {});
    ASSERT_TRUE(world.world.held.waitForCalls(3));
    for (const bool dark : {false, true}) {
        // Only the first pair spells out its type; the other braces take theirs from it. Two
        // appearances of three cards make six pictures.
        for (const auto& [name, item] :
             {std::pair{"card-reading", reading}, {"card-ready", ready}, {"card-failed", failed}}) {
            ExplainCardView card(item, testing::claudeProvider(), *world.controller, &icons);
            // Sized as a host lays it out: its width given, its height following.
            card.setFixedSize(320, card.heightForWidth(320));
            testing::writePicture(card, "explain", name, dark);
        }
    }
    world.world.held.answer(testing::explanationOf("Done."));
}

}  // namespace
}  // namespace glim::app
