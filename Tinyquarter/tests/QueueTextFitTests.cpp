#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/PopoverController.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/PopoverIntegrationWatch.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/QueueSurfaceFixture.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"
#include "Tinyquarter/tests/TextFit.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace glim::app {
namespace {

namespace setup = hooks::IntegrationSetup;
using app::testing::pumpUntil;

// What Codex's trust check says after a first install, every hook new to it.
const std::string codexFirstReview =
    "Not trusted yet: Interrupt, PermissionRequest, PostCompact, PostToolUse, PreCompact, PreToolUse, "
    "SessionEnd, "
    "SessionStart, Stop, SubagentStart, SubagentStop, UserPromptSubmit. Open Settings \u2192 Hooks in the "
    "Codex app "
    "or type /hooks in the Codex terminal session. Review and trust the Glimagents hooks, then start a fresh "
    "session.";

// The facts of a Codex that has the hooks and lists every one of them as not trusted yet.
SettingsDiagnostics::Facts codexAfterItsFirstReview() {
    SettingsDiagnostics::Facts facts;
    facts.watches = {{.id = HarnessID{"codex"},
                      .name = "Codex",
                      .variant = SpriteVariantID{"codex"},
                      .enabled = true,
                      .installed = true,
                      .watch = setup::Watch{setup::Watch::Blind{
                          setup::BlindReason{setup::BlindReason::Untrusted{codexFirstReview}}}}}};
    return facts;
}

HarnessStatus reportingLimits(const Date now) {
    HarnessStatus status{.identity = {.id = {"codex"}, .displayName = "Codex", .accentHex = "#3aa89a"}};
    status.capabilities.reportsUsageLimits = true;
    status.usage = UsageSnapshot{
        .harness = {"codex"}, .limits = {{"5h", "5-hour", 42, now.advanced(3600)}}, .updatedAt = now};
    return status;
}

// The surfaces at their hosts' widths, laid out as they are shown, each text measured where it
// stands.
class QueueTextFitTest : public app::testing::QueueSurfaceFixture {
protected:
    void make(SurfacePresentation presentation, UnwatchedWarningViewFactory cards = {}) {
        QueueSurfaceController::Setup setup = setupFor(presentation);
        setup.defaults = &defaults;
        setup.unwatchedWarning = std::move(cards);
        surface = std::make_unique<QueueSurfaceController>(std::move(setup));
    }
    // Shown, so the scrolled list lays out its content too.
    void layOut() {
        surface->view()->show();
        surface->view()->adjustSize();
        QApplication::processEvents();
    }

    desktop::UserDefaults defaults{dir.path("defaults.ini")};
    desktop::ManualUiTimers monitorTimers;
};

// However the list came to scroll (a height given before its window had its place on the screen,
// say), its right edge stands clear of the scroll bar while the bar shows, and only then.
TEST_F(QueueTextFitTest, ThePopoversListStandsClearOfItsScrollBarWheneverTheBarShows) {
    make(SurfacePresentation::popover);
    for (int index = 0; index < 6; ++index)
        ask(input("q" + std::to_string(index), {glim::testing::question("Which database should migration " +
                                                                            std::to_string(index) + " use?",
                                                                        {"postgres", "sqlite", "none"})}));
    open();
    layOut();
    auto* scroll = surface->view()->findChild<QScrollArea*>(QStringLiteral("scroll"));
    ASSERT_NE(scroll, nullptr);
    QWidget& content = *scroll->widget();
    const auto clearance = [&] { return content.layout()->contentsMargins().right(); };
    const auto scrolls = [&] { return scroll->verticalScrollBar()->maximum() > 0; };
    for (const int height : {2000, 120, 2000, 90}) {
        SCOPED_TRACE(height);
        scroll->setFixedHeight(height);
        QApplication::processEvents();
        ASSERT_EQ(scrolls(), height < 1000);
        EXPECT_EQ(clearance(), scrolls() ? 8 : 0);
        EXPECT_LE(content.width(), scroll->viewport()->width());
    }
}

// The card of a harness that has not trusted its hooks exists to say how to trust them: the
// popover shows the instruction to its last word.
TEST_F(QueueTextFitTest, ThePopoversTrustCardReadsItsInstructionWhole) {
    IntegrationWatchMonitor monitor([] { return std::nullopt; }, monitorTimers);
    monitor.apply(codexAfterItsFirstReview());
    make(SurfacePresentation::popover, unwatchedWarningCards(monitor));
    surface->setIntegrationWatch(popoverIntegrationWatch(monitor.summary()));
    open();
    layOut();
    auto* card = surface->view()->findChild<UnwatchedWarningView*>();
    ASSERT_NE(card, nullptr);
    const TextLabel* body = nullptr;
    for (const TextLabel* label : card->findChildren<TextLabel*>())
        if (label->text().startsWith("Not trusted yet")) body = label;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text().toStdString(), codexFirstReview);
    EXPECT_TRUE(app::testing::showsWhole(*body, *surface->view()))
        << body->shownLines().join(" | ").toStdString();
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(*surface->view(), "popover-trust-card", dark);
}

// The card's buttons are the toolkit's own: in the popover they take its appearance, a dark face
// under a readable title in dark, a light one in light.
TEST_F(QueueTextFitTest, ThePopoversTrustCardButtonTakesThePopoversAppearance) {
    IntegrationWatchMonitor monitor([] { return std::nullopt; }, monitorTimers);
    monitor.apply(codexAfterItsFirstReview());
    QueueSurfaceController::Setup setup = setupFor(SurfacePresentation::popover);
    setup.defaults = &defaults;
    setup.unwatchedWarning = unwatchedWarningCards(monitor);
    PopoverController popover(std::move(setup), "Glimagents Queue", [] { return QRect(600, 0, 22, 22); });
    popover.controller().setIntegrationWatch(popoverIntegrationWatch(monitor.summary()));
    popover.applySnapshot(store->snapshot());
    popover.show();
    UnwatchedWarningView* card = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        card = popover.controller().view()->findChild<UnwatchedWarningView*>();
        return card && card->isVisible() && card->turnOffButton()->isVisible();
    }));
    const QPushButton& button = *card->turnOffButton();
    ASSERT_EQ(button.text(), QStringLiteral("Turn Codex Off"));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        QWidget& window = popover.window();
        const QImage picture = window.grab().toImage();
        const testing::TextSample face = testing::sampleText(
            picture, testing::shownRect(button, button.rect().adjusted(4, 4, -4, -4), window),
            button.text().toStdString());
        if (dark)
            EXPECT_LT(testing::relativeLuminance(face.ground), 0.1) << testing::describe(face);
        else
            EXPECT_GT(testing::relativeLuminance(face.ground), 0.7) << testing::describe(face);
        EXPECT_GE(face.ratio, 4.5) << testing::describe(face);
        const std::filesystem::path folder =
            std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "queue";
        std::filesystem::create_directories(folder);
        // The popover gives its window the size it shows at.
        glim::testing::saveGrab(
            window, window.size(),
            folder / (std::string("popover-trust-card-window") + (dark ? "-dark.png" : "-light.png")));
    }
    desktop::Appearance::shared().clearReport();
    popover.close();
}

// The HUD's usage header heads its entry under the list, out of the list: however many requests
// the list holds, and however far it scrolls, the header reads whole above the entry.
TEST_F(QueueTextFitTest, TheHudsUsageHeaderReadsWholeAboveItsEntry) {
    for (const int waiting : {0, 2, 6}) {
        SCOPED_TRACE(std::to_string(waiting) + " waiting");
        while (store->snapshot().approvals.size() < static_cast<std::size_t>(waiting))
            block(approval("a" + std::to_string(store->snapshot().approvals.size()),
                           "npm test --workspace api"));
        auto content = std::make_shared<HudQueueSurface>(setupFor(SurfacePresentation::hud));
        HudController hud{content, [] { return false; }};
        Snapshot snapshot = store->snapshot();
        snapshot.harnesses = {reportingLimits(clock->now()), reportingLimits(clock->now())};
        snapshot.harnesses[1].identity = {
            .id = {"claude"}, .displayName = "Claude Code", .accentHex = "#d97757"};
        hud.queue().applySnapshot(snapshot);
        ASSERT_TRUE(hud.show());
        ASSERT_TRUE(
            pumpUntil([&] { return sharedQueue.use_count() == 2 && !content->controller().isRefreshing(); }));
        QWidget& view = content->view();
        const QWidget* scroll = view.findChild<QWidget*>("scroll");
        const QWidget* bar = view.findChild<QWidget*>("hudContextBar");
        ASSERT_TRUE(scroll && bar && bar->isVisibleTo(&view));
        EXPECT_LT(scroll->geometry().bottom(), bar->geometry().top())
            << "the entry sits below the list, not over it";
        const auto* header = view.findChild<SectionHeaderView*>("usageHeader");
        ASSERT_TRUE(header && header->isVisibleTo(&view));
        const auto* title = header->findChild<TextLabel*>("section-title");
        EXPECT_EQ(title->text().toStdString(), "USAGE  \u00b7  VIEW LIMITS");
        EXPECT_FALSE(scroll->isAncestorOf(header)) << "no list edge can cut it";
        EXPECT_TRUE(app::testing::showsWhole(*title, view));
        EXPECT_LT(header->geometry().bottom(), view.findChild<QWidget*>("hudUsageEntry")->geometry().top());
        const auto* hints = view.findChild<TextLabel*>("hintLabel");
        EXPECT_TRUE(app::testing::showsWhole(*hints, view)) << hints->shownLines().join(" | ").toStdString();
        if (waiting == 2)
            for (const bool dark : {false, true})
                app::testing::writeQueuePicture(view, "hud-usage-header", dark);
        hud.hide();
    }
}

}  // namespace
}  // namespace glim::app
