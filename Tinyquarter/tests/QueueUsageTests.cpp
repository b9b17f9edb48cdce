/*
 * Checks how a queue surface shows the usage limits of its harnesses: the popover as a section of
 * its list that folds, the HUD as an entry and a header that open the detail in the rail. A test
 * builds the surface with make(), then openWith() opens it and feeds a snapshot of the real queue
 * with its harnesses swapped. Widgets are found by object name in the view or the detail panel.
 * Clock, timers and defaults belong to the fixture, so a test moves time itself and can set or
 * read a stored fold.
 */
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsView.hpp"
#include "Tinyquarter/Widgets/HudSurfaceView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/QueueSurfaceFixture.hpp"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

// The last two arguments are independent: reportsLimits decides whether the harness is listed, and
// an empty usage means that it has no reading yet, which shows as "unavailable".
HarnessStatus harness(const std::string& id, const std::string& name, bool reportsLimits,
                      std::optional<UsageSnapshot> usage) {
    HarnessStatus status{.identity = {.id = {id}, .displayName = name, .accentHex = "#3aa89a"}};
    status.capabilities.reportsUsageLimits = reportsLimits;
    status.usage = std::move(usage);
    return status;
}

// The surface over the real queue, fed snapshots whose harnesses report usage as adapters do:
// one with a reading, one that reports limits but has none yet, one that reports none at all.
class QueueUsageTest : public app::testing::QueueSurfaceFixture {
protected:
    void make(SurfacePresentation presentation) {
        QueueSurfaceController::Setup setup = setupFor(presentation);
        // The setup takes the address of the fixture's own defaults, so a test can preset a flag
        // before make() and read it back later.
        setup.defaults = &defaults;
        setup.pasteboard = &pasteboard;
        surface = std::make_unique<QueueSurfaceController>(std::move(setup));
        surface->requestClose = [this] { ++closeRequests; };
    }

    void openWith(std::vector<HarnessStatus> harnesses) {
        open();
        feed(std::move(harnesses));
    }
    void feed(std::vector<HarnessStatus> harnesses) {
        // A copy of the store's snapshot: the harnesses are swapped in the copy alone, so the
        // store never learns of them and each feed states the full list anew.
        Snapshot snapshot = store->snapshot();
        snapshot.harnesses = std::move(harnesses);
        surface->applySnapshot(snapshot);
        settle();
    }

    std::vector<HarnessStatus> reporting() const {
        const Date now = clock->now();
        // One now dates the reading and both resets, which keeps the texts exact. Limits hold the
        // share used: 42 gives "58% left" in the summary, which follows the first limit and not
        // the weekly 85. pi is there to be left out.
        return {harness("codex", "Codex", true,
                        UsageSnapshot{.harness = {"codex"},
                                      .limits = {{"5h", "5-hour", 42, now.advanced(4 * 3600 + 12 * 60)},
                                                 {"week", "Weekly", 85, now.advanced(2 * 86'400 + 3 * 3600)}},
                                      .updatedAt = now}),
                harness("claude", "Claude Code", true, std::nullopt),
                harness("pi", "pi", false, std::nullopt)};
    }

    template <class View = QWidget>
    View* find(const char* name) const {
        // Type and name must both match. The view is searched before the detail panel, and null
        // comes back when neither has it, so a test can check that a widget was not made.
        if (auto* inList = surface->view()->findChild<View*>(name)) return inList;
        return surface->detailPanel().findChild<View*>(name);
    }
    UsageLimitsView* usageView(const char* name) const { return dynamic_cast<UsageLimitsView*>(find(name)); }
    std::vector<std::string> texts(const char* name) const {
        std::vector<std::string> found;
        for (auto* label : surface->view()->findChildren<TextLabel*>(name))
            found.push_back(label->text().toStdString());
        for (auto* label : surface->detailPanel().findChildren<TextLabel*>(name))
            found.push_back(label->text().toStdString());
        return found;
    }
    void click(QWidget* widget) {
        // A press with no release is enough for the section header. sendEvent delivers it at once,
        // so the event can live on the stack.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), widget->mapToGlobal(QPointF(4, 4)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        settle();
    }

    desktop::MemoryPasteboard pasteboard;
    desktop::UserDefaults defaults{dir.path("defaults.ini")};
};

TEST_F(QueueUsageTest, ThePopoverListsEachHarnessThatReportsLimitsInItsCollapsibleSection) {
    make(SurfacePresentation::popover);
    openWith(reporting());
    auto* header = find<SectionHeaderView>("usageHeader");
    auto* section = usageView("usageSection");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(header, nullptr);
    // isHidden() tells whether the widget itself was hidden, not whether it can be seen, so the
    // check does not need the window on screen.
    EXPECT_FALSE(header->isHidden());
    EXPECT_FALSE(section->isHidden());
    EXPECT_EQ(section->summaries(), (std::vector<std::string>{"Codex 58% left", "Claude Code unavailable"}))
        << "a harness that reports no limits is left out";
    EXPECT_EQ(texts("usageAge"), (std::vector<std::string>{"updated now", "no cached limit data"}));
    EXPECT_EQ(texts("usageReset"), (std::vector<std::string>{"in 4h 12m", "in 2d 3h"}));

    // The clock sets the time and the timers let the tick read it. After 150 seconds the age is 2m
    // 30s and the reset 4h 9m 30s away; both drop the seconds, giving "2m ago" and "4h 9m".
    clock->advance(std::chrono::seconds(150));
    timers.advance(1.0);
    EXPECT_EQ(texts("usageAge").front(), "updated 2m ago") << "the one-second tick moves the age";
    EXPECT_EQ(texts("usageReset").front(), "in 4h 9m");

    click(header);
    EXPECT_TRUE(find<SectionHeaderView>("usageHeader")->isCollapsed());
    EXPECT_TRUE(usageView("usageSection")->isHidden());
    EXPECT_EQ(defaults.flag("PopoverSection.usage.collapsed"), true);

    feed({harness("pi", "pi", false, std::nullopt)});
    EXPECT_TRUE(find<SectionHeaderView>("usageHeader")->isHidden())
        << "no harness reports limits: no section";
    EXPECT_FALSE(surface->isDetailRailVisible()) << "the popover keeps its usage in the list";
}

TEST_F(QueueUsageTest, TheHudsUsageEntryOpensTheUsageDetailInTheRailAndCloseLeavesIt) {
    make(SurfacePresentation::hud);
    openWith(reporting());
    auto* entry = find<PaneButton>("hudUsageEntry");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isHidden());
    EXPECT_FALSE(find("hudContextBar")->isHidden());
    EXPECT_EQ(entry->text().toStdString(), "Usage · Codex 58% left · Claude Code unavailable ›");
    // Laid out at the HUD's width, the title takes two lines, each summary whole, and the button
    // their height.
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(*surface->view(), "hud-usage-entry", dark);
    EXPECT_EQ(entry->width(), 336);
    // The title breaks at the space after the dot, so the dot ends the first line and no summary
    // is split.
    EXPECT_EQ(entry->labelLines(entry->width()),
              (QStringList{"Usage · Codex 58% left ·", "Claude Code unavailable ›"}));
    // The first check ties the button to its wrapped height, the second proves that this is more
    // than the hint's, so a button left at the hint's height fails.
    EXPECT_EQ(entry->height(), entry->heightForWidth(entry->width()));
    EXPECT_GT(entry->height(), entry->sizeHint().height());
    EXPECT_EQ(usageView("usageSection"), nullptr) << "the HUD lists no limits in its list";
    EXPECT_TRUE(find("usageDetailContent")->isHidden());

    entry->click();
    EXPECT_TRUE(surface->isDetailRailVisible());
    EXPECT_FALSE(find("usageDetailContent")->isHidden());
    EXPECT_EQ(surface->detailRailWidth(), 480);
    EXPECT_EQ(usageView("usageDetailSection")->summaries().size(), 2u);

    find<PaneButton>("usageDetailClose")->click();
    EXPECT_FALSE(surface->isDetailRailVisible());
    EXPECT_TRUE(find("usageDetailContent")->isHidden());

    feed({harness("pi", "pi", false, std::nullopt)});
    EXPECT_TRUE(find("hudUsageEntry")->isHidden());
    EXPECT_TRUE(find("hudContextBar")->isHidden()) << "nothing to enter: no context bar";
}

TEST_F(QueueUsageTest, TheHudsUsageHeaderNeverFoldsAndOpensTheLimitsInTheRail) {
    // Set before make(), so the surface is built with the popover's fold in place and a HUD that
    // read it would start collapsed.
    defaults.setFlag("PopoverSection.usage.collapsed", true);
    make(SurfacePresentation::hud);
    openWith(reporting());
    auto* header = find<SectionHeaderView>("usageHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isHidden());
    EXPECT_EQ(header->accessibleName().toStdString(), "USAGE  \u00b7  VIEW LIMITS");
    EXPECT_FALSE(header->isCollapsed()) << "the popover's stored fold does not reach the HUD";

    click(header);
    EXPECT_TRUE(surface->isDetailRailVisible());
    EXPECT_FALSE(find("usageDetailContent")->isHidden());
    EXPECT_FALSE(find<SectionHeaderView>("usageHeader")->isCollapsed());
    EXPECT_EQ(defaults.flag("PopoverSection.usage.collapsed"), true) << "opening the limits folds nothing";

    find<PaneButton>("usageDetailClose")->click();
    feed({harness("pi", "pi", false, std::nullopt)});
    EXPECT_TRUE(find("usageHeader")->isHidden()) << "no harness reports limits: no header";
}

TEST_F(QueueUsageTest, Pictures) {
    for (const bool dark : {false, true}) {
        // make() replaces the surface, so widgets found in the earlier one are gone and must be
        // looked up again.
        make(SurfacePresentation::popover);
        openWith(reporting());
        app::testing::writeQueuePicture(*surface->view(), "popover-usage", dark);
        make(SurfacePresentation::hud);
        openWith(reporting());
        find<PaneButton>("hudUsageEntry")->click();
        app::testing::writeQueuePicture(*surface->view(), "hud-usage-entry", dark);
        QWidget& pane = *find("detailPane");
        // The pane is pictured by itself, so it is given the rail's width by hand.
        pane.setFixedWidth(surface->detailRailWidth());
        app::testing::writeQueuePicture(pane, "hud-usage-detail", dark);
    }
}

}  // namespace
}  // namespace glim::app
