/*
 * Exercises how facts about harnesses are gathered in the background, reduced to a summary,
 * reported through callbacks and turned into popover cards. The monitor tests trigger a gathering
 * with refresh() or start() and wait with settle() until isGathering() is false, since results
 * arrive later. The card tests skip that step and hand facts straight to apply(), then follow them
 * through summary(), popoverIntegrationWatch() and the factory from unwatchedWarningCards().
 * Intervals run on the fixture's manual timers, so time passes only when a test advances it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/PopoverIntegrationWatch.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningView.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"

#include <QLayout>

#include <QPushButton>
#include <filesystem>

namespace glim::app {
namespace {

namespace setup = hooks::IntegrationSetup;

// One harness that is enabled and installed but not hooked, which the monitor's summary lists
// under blind. The name doubles as the id, so a test can recognise the entry by the name it passed
// in.
SettingsDiagnostics::Facts factsWithBlind(const std::string& name) {
    SettingsDiagnostics::Facts facts;
    facts.watches.push_back(SettingsDiagnostics::WatchFact{
        .id = HarnessID{name},
        .name = name,
        .enabled = true,
        .installed = true,
        .watch = setup::Watch{setup::Watch::Blind{setup::BlindReason{setup::BlindReason::NotHooked{}}}}});
    return facts;
}

class IntegrationWatchMonitorTest : public ::testing::Test {
protected:
    IntegrationWatchMonitorTest() { glim::testing::qtApplication(); }

    // Monitors are built on this object as locals of the test bodies, so they are destroyed before
    // the fixture and its timers.
    desktop::ManualUiTimers timers_;
};

// Three requests made while a gathering runs collapse into a single follow-up: two gatherings in
// all, not four. The follow-up is still needed, because the running one may have read its facts
// before the requests came.
TEST_F(IntegrationWatchMonitorTest, RefreshesAskedDuringAGatheringCauseExactlyOneMore) {
    std::atomic<int> gatherings = 0;
    auto first = std::make_shared<glim::testing::Gate>();
    IntegrationWatchMonitor monitor(
        [&gatherings, first] {
            // The increment returns 1 for the first gathering only, so that one blocks in the gate
            // and the follow-up runs straight through. The counter is atomic because the gathering
            // runs while the test's own thread goes on.
            if (++gatherings == 1) first->enterAndWait();
            return std::optional(factsWithBlind("codex"));
        },
        timers_);
    std::vector<integration::IntegrationWatchSummary> changes;
    int factsSeen = 0;
    monitor.onChange = [&changes](const integration::IntegrationWatchSummary& summary) {
        changes.push_back(summary);
    };
    monitor.onFacts = [&factsSeen](const SettingsDiagnostics::Facts&) { ++factsSeen; };

    monitor.refresh();
    // Makes sure the first gathering is really under way before the next three requests; otherwise
    // they would not test the overlap.
    ASSERT_TRUE(first->waitUntilEntered());
    monitor.refresh();
    monitor.refresh();
    monitor.refresh();
    first->release();
    // Both conditions are needed: the count reaches 2 as soon as the second gathering begins,
    // before its result has been applied.
    ASSERT_TRUE(glim::testing::settle([&] { return gatherings == 2 && !monitor.isGathering(); }));
    // Keeps watching for a while, as a surplus third gathering would start only after the second
    // has ended.
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return gatherings == 2; }));

    // Both gatherings were applied; the second gave the same summary, so one change was reported.
    EXPECT_EQ(factsSeen, 2);
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0].blind.size(), 1u);
    EXPECT_EQ(changes[0].blind[0].name, "codex");
}

// start() gathers at once, without waiting for the timer, and that first run throws. The exception
// must still end the gathering, or the wait below would fail and the next tick could not be told
// from a stuck run.
TEST_F(IntegrationWatchMonitorTest, TheTimerRefreshesEveryTwoMinutesAndAFailedGatheringStillEnds) {
    std::atomic<int> gatherings = 0;
    IntegrationWatchMonitor monitor(
        [&gatherings]() -> std::optional<SettingsDiagnostics::Facts> {
            if (++gatherings == 1) throw std::runtime_error("the registry broke");
            return std::nullopt;
        },
        timers_);
    monitor.start();
    ASSERT_TRUE(glim::testing::settle([&] { return gatherings == 1 && !monitor.isGathering(); }));
    // 119 and then 1 add up to the 120 seconds of the interval; checking in between shows that the
    // timer does not fire early.
    timers_.advance(119);
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return gatherings == 1; }));
    timers_.advance(1);
    ASSERT_TRUE(glim::testing::settle([&] { return gatherings == 2 && !monitor.isGathering(); }));
    // One gathering threw and the other returned nullopt, so no facts were ever applied and the
    // summary is still the default one.
    EXPECT_EQ(monitor.summary(), integration::IntegrationWatchSummary{});
}

// An unreadable configuration counts as no answer, not as an empty one: standardGather() yields
// nullopt, neither callback runs and the last good summary stays.
TEST_F(IntegrationWatchMonitorTest, AMalformedConfigurationTickReportsNothing) {
    glim::testing::TemporaryDirectory folder{"glim-watch"};
    const std::string file = folder.write("config.json", "{ not json");
    const SettingsConfigStore store{fileLocation(file)};
    const auto gather = IntegrationWatchMonitor::standardGather(store, hooks::RelayExecutable{});
    EXPECT_EQ(gather(), std::nullopt);

    IntegrationWatchMonitor monitor(gather, timers_);
    // Seeds a known summary before the callbacks are attached, so this change is not counted and
    // any report must come from the refresh.
    monitor.apply(factsWithBlind("pi"));
    int reports = 0;
    monitor.onChange = [&reports](const integration::IntegrationWatchSummary&) { ++reports; };
    monitor.onFacts = [&reports](const SettingsDiagnostics::Facts&) { ++reports; };
    monitor.refresh();
    ASSERT_TRUE(glim::testing::settle([&] { return !monitor.isGathering(); }));
    EXPECT_EQ(reports, 0);
    // An entry that is still there shows that the failed tick did not replace the summary with an
    // empty one.
    ASSERT_EQ(monitor.summary().blind.size(), 1u);
    EXPECT_EQ(monitor.summary().blind[0].name, "pi");
}

TEST_F(IntegrationWatchMonitorTest, ThePopoverCardOfEachBlindHarnessCarriesItsTextsAndButtons) {
    struct Case {
        std::string file;
        setup::BlindReason reason;
        // Set-up is offered where the relay is missing or the hooks are not in place. The other
        // two reasons carry an instruction for the user to follow in the harness itself, so their
        // card has no such button.
        bool offersSetUp;
    };
    const std::vector<Case> cases{
        {"card-relay-missing", {setup::BlindReason::RelayMissing{"/opt/old/libexec/glimagents/glim"}}, true},
        {"card-untrusted",
         {setup::BlindReason::Untrusted{"Open Codex and review the hooks with /hooks."}},
         false},
        {"card-disabled",
         {setup::BlindReason::DisabledInHarness{"Switch the plugin on in Antigravity."}},
         false},
        {"card-not-hooked", {setup::BlindReason::NotHooked{}}, true},
    };
    const std::string folder = std::string(GLIM_BUILD_TREE) + "/test-output/settings";
    std::filesystem::create_directories(folder);
    for (const Case& each : cases) {
        SettingsDiagnostics::Facts facts;
        facts.watches.push_back(
            SettingsDiagnostics::WatchFact{.id = HarnessID{"codex"},
                                           .name = "Codex",
                                           .enabled = true,
                                           .installed = true,
                                           .watch = setup::Watch{setup::Watch::Blind{each.reason}}});
        // The gather function yields nothing because the facts come in through apply() below.
        IntegrationWatchMonitor monitor([] { return std::optional<SettingsDiagnostics::Facts>(); }, timers_);
        monitor.apply(facts);
        const IntegrationWatchSummary shown = popoverIntegrationWatch(monitor.summary());
        ASSERT_EQ(shown.blind.size(), 1u);
        int setUps = 0;
        int turnOffs = 0;
        // The first call returns a factory, the second builds the card from a blind entry, an
        // optional icon renderer and the two button actions. The card has no parent widget, so the
        // unique_ptr owns it.
        std::unique_ptr<QWidget> card(unwatchedWarningCards(monitor)(
            shown.blind[0], nullptr, [&setUps] { ++setUps; }, [&turnOffs] { ++turnOffs; }));
        // Casting to a reference throws if the factory returned another type, which fails the test
        // instead of leaving a null pointer to be used.
        auto& view = dynamic_cast<UnwatchedWarningView&>(*card);
        // The expected texts are made from the original facts, not from the monitor, so the check
        // covers the whole way from facts to card.
        const UnwatchedWarningCopy copy = UnwatchedWarningCopy::make(facts.watches[0]);
        EXPECT_EQ(view.accessibleName().toStdString(), copy.title);
        ASSERT_EQ(view.setupButton() != nullptr, each.offersSetUp) << each.file;
        // The button is null in two of the four cases, and there the set-up count must stay 0.
        if (view.setupButton()) view.setupButton()->click();
        view.turnOffButton()->click();
        EXPECT_EQ(view.turnOffButton()->text().toStdString(), copy.turnOffTitle);
        EXPECT_EQ(setUps, each.offersSetUp ? 1 : 0);
        EXPECT_EQ(turnOffs, 1);
        EXPECT_EQ(view.avatar(), nullptr) << "no character without an icon renderer";
        // As the popover's section lays it out: its width given, its wrapping texts taking their height.
        const QSize asked(300, std::max(card->heightForWidth(300), card->sizeHint().height()));
        card->resize(asked);
        glim::testing::saveGrab(*card, asked, folder + "/" + each.file + ".png");
    }
}

TEST_F(IntegrationWatchMonitorTest, WithAnIconRendererTheCardLeadsWithTheHarnessDrawnAsNotWatched) {
    SettingsDiagnostics::Facts facts;
    facts.watches.push_back(SettingsDiagnostics::WatchFact{
        .id = HarnessID{"codex"},
        .name = "Codex",
        .variant = SpriteVariantID{"codex"},
        .enabled = true,
        .installed = true,
        .watch = setup::Watch{setup::Watch::Blind{setup::BlindReason{setup::BlindReason::NotHooked{}}}}});
    IntegrationWatchMonitor monitor([] { return std::optional<SettingsDiagnostics::Facts>(); }, timers_);
    monitor.apply(facts);
    // Declared before the card, so it is destroyed after the card that was given its address.
    AgentIconRenderer icons = app::testing::projectRenderer();
    std::unique_ptr<QWidget> card(
        unwatchedWarningCards(monitor)(popoverIntegrationWatch(monitor.summary()).blind[0], &icons, {}, {}));
    auto& view = dynamic_cast<UnwatchedWarningView&>(*card);
    ASSERT_NE(view.avatar(), nullptr);
    EXPECT_EQ(view.avatar()->accessibleName().toStdString(), "Codex, not watched");
    // heightForWidth() is -1 for a widget whose height does not depend on its width; the size hint
    // then decides.
    const QSize asked(300, std::max(card->heightForWidth(300), card->sizeHint().height()));
    card->resize(asked);
    // The card is not shown, so its layout has to be run by hand before child positions can be
    // compared.
    card->layout()->activate();
    // The button's origin is mapped into the card's coordinates, because geometry relative to a
    // nested parent could not be compared with the avatar's right edge.
    EXPECT_LT(view.avatar()->geometry().right(), view.turnOffButton()->mapTo(card.get(), QPoint(0, 0)).x())
        << "the texts follow it";
    const std::string folder = std::string(GLIM_BUILD_TREE) + "/test-output/settings";
    glim::testing::saveGrab(*card, asked, folder + "/card-with-character.png");
}

}  // namespace
}  // namespace glim::app
