// The HUD as the program shows it, on a real X server with openbox, over the real queue: a
// destructive command whose harness cannot ask about it itself (as pi holds one) runs only after
// y asked and ⏎ answered, while one whose harness can (as Claude Code's) is passed through and is
// never offered "Approve…". Keys are typed with xdotool; screenshots are for a person to judge.
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace glim::app {
namespace {

using glim::testing::keepsHolding;
using glim::testing::settle;
using XvfbSession = glim::testing::XvfbSession;

class HudApprovalUnderOpenbox : public glim::testing::XvfbTestOver<glim::testing::QueueTest> {
protected:
    void SetUp() override {
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        content = std::make_shared<HudQueueSurface>(
            QueueSurfaceController::Setup{.queue = sharedQueue, .width = 360, .clock = clock});
        hud = std::make_unique<HudController>(
            content, [] { return false; }, "Glimagents HUD");
    }
    void TearDown() override {
        if (hud) hud->hide();
    }

    void showWithKeyboard() {
        content->applySnapshot(store->snapshot());
        ASSERT_TRUE(hud->show());
        ASSERT_TRUE(settle([&] {
            return hud->isShown() && QGuiApplication::focusWindow() == hud->panel()->windowHandle() &&
                   !content->controller().renderedItems().empty();
        })) << "the HUD shows the request with the keyboard";
    }
    void key(const char* name) { ASSERT_EQ(XvfbSession::run({"xdotool", "key", name}), 0) << name; }

    const TextLabel* question() const {
        for (auto* label : content->view().findChildren<TextLabel*>("approval-confirmation-question"))
            if (label->isVisible()) return label;
        return nullptr;
    }
    // The request's row offers a button titled so.
    bool rowOffers(const QString& title) const {
        for (auto* button : content->view().findChildren<PaneButton*>())
            if (button->isVisible() && button->text() == title) return true;
        return false;
    }
    void screenshot(const std::string& name) const {
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        const std::string path = std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png";
        // The HUD's panel asks for no size: its placement on the screen gives it its size.
        glim::testing::saveGrab(*hud->panel(), hud->panel()->size(), path);
    }

    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    std::shared_ptr<HudQueueSurface> content;
    std::unique_ptr<HudController> hud;
};

TEST_F(HudApprovalUnderOpenbox, YAsksReturnRunsAndEscapeLeavesTheCommandWaiting) {
    harnessCannotHandBack();
    block(approval("a1", "rm -rf scratch"));
    showWithKeyboard();
    EXPECT_TRUE(rowOffers("Approve…  y"));
    EXPECT_FALSE(rowOffers("Approve  y"));
    EXPECT_FALSE(rowOffers("Pass through  p"));

    key("y");
    ASSERT_TRUE(settle([&] { return question() != nullptr; })) << "y shows the question";
    EXPECT_EQ(question()->text().toStdString(), "Run `rm -rf scratch`? It deletes files.");
    EXPECT_TRUE(keepsHolding([&] { return codex->resolved.empty(); })) << "y alone approves nothing";
    screenshot("hud-approve-confirm");

    key("Escape");
    ASSERT_TRUE(settle([&] { return question() == nullptr; })) << "esc goes back";
    EXPECT_TRUE(keepsHolding([&] { return hud->isShown() && codex->resolved.empty(); }))
        << "the HUD stays and the command waits";
    EXPECT_FALSE(store->snapshot().pendingRequests().empty());

    key("y");
    ASSERT_TRUE(settle([&] { return question() != nullptr; }));
    key("Return");
    ASSERT_TRUE(settle([&] { return codex->resolved.size() == 1; })) << "⏎ runs it";
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Approve>(codex->resolved[0].first.value));
    EXPECT_EQ(codex->resolved[0].second.operation, "rm -rf scratch");
    EXPECT_TRUE(store->snapshot().pendingRequests().empty());
}

TEST_F(HudApprovalUnderOpenbox, ADestructiveRequestItsHarnessCanTakeBackIsPassedThroughNeverApproved) {
    block(approval("a1", "rm -rf scratch"));
    showWithKeyboard();
    EXPECT_FALSE(rowOffers("Approve…  y"));
    EXPECT_FALSE(rowOffers("Approve  y"));
    EXPECT_TRUE(rowOffers("Pass through  p"));
    screenshot("hud-destructive-pass-through");

    key("y");
    EXPECT_TRUE(keepsHolding([&] { return question() == nullptr && codex->resolved.empty(); }))
        << "y asks nothing and approves nothing";
    key("p");
    ASSERT_TRUE(settle([&] { return codex->passedThrough.size() == 1; })) << "p hands it back";
    EXPECT_TRUE(codex->resolved.empty());
}

}  // namespace
}  // namespace glim::app
