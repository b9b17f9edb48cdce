/*
 * Drives explaining from the queue's row: key presses go to the surface, the reading waits in a
 * HeldRun, and the tests check the row's buttons and text and the reader that opens. make() joins
 * surface, controller and store, after which a test presses e or v and, for a reading, waits until
 * the run has started before it answers, fails or stops it. Row and reader work from the same
 * controller, so a failure shows in both, and a denial given in the reader resolves the queue's
 * request.
 */
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/QueueSurfaceFixture.hpp"
#include "Tinyquarter/tests/explain/ExplainTesting.hpp"

namespace glim::app {
namespace {

using Finding = ScriptExplanation::Finding;

// A queue surface over the real queue whose one approval runs a heredoc, explained by a held run.
class QueueExplainTest : public testing::QueueSurfaceFixture {
protected:
    // The approval is blocked before applySnapshot, so the snapshot handed to the controller
    // already holds it when the surface opens. The provider takes the harness of the fixture's
    // session, and its name, Codex, turns up in the failure text.
    void make(SurfacePresentation presentation, const std::string& id = "a1") {
        surface = std::make_unique<QueueSurfaceController>(setupFor(presentation));
        surface->requestClose = [this] { ++closeRequests; };
        explanations = world.make({ExplainProvider{session.harness, "Codex", "mini"}});
        // Shared, as the shell hands it over; the test keeps the controller in `explanations`.
        surface->setExplanations(std::shared_ptr<Explanations>(explanations.get(), [](Explanations*) {}));
        block(approval(id, testing::heredoc));
        explanations->applySnapshot(store->snapshot());
        open();
    }

    // Gives the first row that isn't hidden, or null when there is none. The helpers below
    // dereference the result, so they need a visible row.
    QueueRowView* row() const {
        const auto found = surface->view()->findChildren<QueueRowView*>();
        for (auto* view : found)
            if (!view->isHidden()) return view;
        return nullptr;
    }
    std::vector<std::string> buttonLabels() const {
        std::vector<std::string> labels;
        // Keeps just the label part of each title, so the expected strings are written without a
        // key letter.
        for (const auto* button : row()->findChildren<PaneButton*>())
            labels.push_back(PaneButton::titleParts(button->text()).label.toStdString());
        return labels;
    }
    // Compares whole label texts, not parts of them, so an expected string must match to the last
    // character.
    bool rowSays(const std::string& text) const {
        for (const auto* label : row()->findChildren<TextLabel*>())
            if (label->text().toStdString() == text) return true;
        return false;
    }
    bool hasButton(const std::string& label) const {
        const auto labels = buttonLabels();
        return std::ranges::find(labels, label) != labels.end();
    }
    // A hidden line counts as no message, whatever text it still holds.
    std::string message() const {
        const auto* line = surface->view()->findChild<TextLabel*>("messageLabel");
        return line->isHidden() ? std::string() : line->text().toStdString();
    }
    // ASSERT_TRUE needs a void function, and when it fails it leaves this helper, not the test
    // that called it.
    void settleUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(glim::testing::settle(done));
        settle();
    }

    // Declared before explanations so that it is destroyed after it: the controller calls back
    // into held, configuration and timers.
    testing::ExplainWorld world;
    std::unique_ptr<ExplainController> explanations;
};

TEST_F(QueueExplainTest, TheRowFollowsTheReadingAndEscStopsItInEitherSurface) {
    for (const auto presentation : {SurfacePresentation::popover, SurfacePresentation::hud}) {
        SCOPED_TRACE(presentation == SurfacePresentation::hud ? "hud" : "popover");
        // Both passes run in one fixture and the first leaves a1 unanswered, so the second blocks
        // a request with an id of its own.
        make(presentation, presentation == SurfacePresentation::hud ? "a2" : "a1");
        EXPECT_TRUE(hasButton("Explain"));

        // HeldRun's count carries over between passes: the second begins at 1 and waits for 2.
        const std::size_t before = world.held.calls();
        press(Qt::Key_E, "e");
        EXPECT_TRUE(hasButton("Reading"));
        EXPECT_TRUE(rowSays("Reading… · y and n still answer · esc stops it"));
        // Without this wait, Esc could arrive before the run has begun, and the test would not
        // show that a reading in progress is stopped.
        ASSERT_TRUE(world.held.waitForCalls(before + 1));

        // Esc stops the reading and closes nothing.
        press(Qt::Key_Escape, "\x1b");
        EXPECT_EQ(closeRequests, 0);
        EXPECT_TRUE(hasButton("Explain"));
        press(Qt::Key_Escape, "\x1b");
        EXPECT_EQ(closeRequests, 1) << "with nothing being read, esc closes as before";

        // The surface goes first because its pointer to the controller doesn't own it.
        surface.reset();
        explanations.reset();
        closeRequests = 0;
    }
}

TEST_F(QueueExplainTest, AFinishedReadingOpensTheReaderAndTheRowSummarisesIt) {
    make(SurfacePresentation::popover);
    press(Qt::Key_E, "e");
    ASSERT_TRUE(world.held.waitForCalls(1));
    world.held.answer(
        testing::explanationOf("Deletes build.", {{Finding::Kind::deletes, {2}, "Removes build."}}));
    // The answer travels back from the run's thread, so the reader appears some time after
    // answer() has returned.
    settleUntil([&] { return explanations->reader() != nullptr; });
    EXPECT_TRUE(explanations->reader()->hasExplanation());
    EXPECT_TRUE(hasButton("Read"));
    EXPECT_TRUE(rowSays("Read for you · deletes 1"));

    // Approving in the reader decides the request in the queue as the owner.
    explanations->reader()->handleKey({.named = KeyStroke::Named::other, .characters = "n"});
    settleUntil([&] { return codex->resolved.size() == 1; });
    EXPECT_EQ(explanations->reader(), nullptr);
    EXPECT_EQ(message(), "denied");
}

TEST_F(QueueExplainTest, VOpensThePlainReaderAndAFailureOffersToTryAgain) {
    make(SurfacePresentation::hud);
    press(Qt::Key_V, "v");
    settleUntil([&] { return explanations->reader() != nullptr; });
    EXPECT_FALSE(explanations->reader()->hasExplanation());
    EXPECT_EQ(world.held.calls(), 0u) << "reading the script asks no provider";

    // e in the reader starts the reading; it fails, and the row says why.
    explanations->reader()->handleKey({.named = KeyStroke::Named::other, .characters = "e"});
    ASSERT_TRUE(world.held.waitForCalls(1));
    // The 30 given here and the provider name from make() both reappear in the sentence expected
    // below, first in the row and then in the open reader's notice.
    world.held.fail(std::make_exception_ptr(ScriptExplainError::timedOut(30)));
    settleUntil([&] { return hasButton("Try again"); });
    EXPECT_TRUE(
        rowSays("No answer from Codex in 30 s, so there's no explanation. The script is unchanged above."));
    EXPECT_EQ(explanations->reader()->noticeText(),
              "No answer from Codex in 30 s, so there's no explanation. The script is unchanged above.");
}

TEST_F(QueueExplainTest, Pictures) {
    make(SurfacePresentation::popover);
    press(Qt::Key_E, "e");
    // The run stays held until answer() below, so the light and the dark picture both catch the
    // row while it is still reading.
    ASSERT_TRUE(world.held.waitForCalls(1));
    for (const bool dark : {false, true})
        testing::writePicture(*surface->view(), "explain", "queue-reading", dark);
    world.held.answer(testing::explanationOf(
        "Deletes build.",
        {{Finding::Kind::deletes, {2}, "Removes build."}, {Finding::Kind::network, {1}, "Fetches."}}));
    settleUntil([&] { return hasButton("Read"); });
    for (const bool dark : {false, true})
        testing::writePicture(*surface->view(), "explain", "queue-ready", dark);
}

}  // namespace
}  // namespace glim::app
