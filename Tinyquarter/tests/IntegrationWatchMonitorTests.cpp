#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"

namespace glim::app {
namespace {

namespace setup = hooks::IntegrationSetup;

SettingsDiagnostics::Facts factsWithBlind(const std::string& name) {
    SettingsDiagnostics::Facts facts;
    facts.watches.push_back(SettingsDiagnostics::WatchFact{
        .id = HarnessID{name}, .name = name, .enabled = true, .installed = true,
        .watch = setup::Watch{setup::Watch::Blind{setup::BlindReason{setup::BlindReason::NotHooked{}}}}});
    return facts;
}

class IntegrationWatchMonitorTest : public ::testing::Test {
protected:
    IntegrationWatchMonitorTest() { testing::qtApplication(); }

    desktop::ManualUiTimers timers_;
};

TEST_F(IntegrationWatchMonitorTest, RefreshesAskedDuringAGatheringCauseExactlyOneMore) {
    std::atomic<int> gatherings = 0;
    auto first = std::make_shared<testing::Gate>();
    IntegrationWatchMonitor monitor(
        [&gatherings, first] {
            if (++gatherings == 1) first->enterAndWait();
            return std::optional(factsWithBlind("codex"));
        },
        timers_);
    std::vector<integration::IntegrationWatchSummary> changes;
    int factsSeen = 0;
    monitor.onChange = [&changes](const integration::IntegrationWatchSummary& summary) { changes.push_back(summary); };
    monitor.onFacts = [&factsSeen](const SettingsDiagnostics::Facts&) { ++factsSeen; };

    monitor.refresh();
    ASSERT_TRUE(first->waitUntilEntered());
    monitor.refresh();
    monitor.refresh();
    monitor.refresh();
    first->release();
    ASSERT_TRUE(testing::settle([&] { return gatherings == 2 && !monitor.isGathering(); }));
    EXPECT_TRUE(testing::keepsHolding([&] { return gatherings == 2; }));

    // Both gatherings were applied; the second gave the same summary, so one change was reported.
    EXPECT_EQ(factsSeen, 2);
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_EQ(changes[0].blind.size(), 1u);
    EXPECT_EQ(changes[0].blind[0].name, "codex");
}

TEST_F(IntegrationWatchMonitorTest, TheTimerRefreshesEveryTwoMinutesAndAFailedGatheringStillEnds) {
    std::atomic<int> gatherings = 0;
    IntegrationWatchMonitor monitor(
        [&gatherings]() -> std::optional<SettingsDiagnostics::Facts> {
            if (++gatherings == 1) throw std::runtime_error("the registry broke");
            return std::nullopt;
        },
        timers_);
    monitor.start();
    ASSERT_TRUE(testing::settle([&] { return gatherings == 1 && !monitor.isGathering(); }));
    timers_.advance(119);
    EXPECT_TRUE(testing::keepsHolding([&] { return gatherings == 1; }));
    timers_.advance(1);
    ASSERT_TRUE(testing::settle([&] { return gatherings == 2 && !monitor.isGathering(); }));
    EXPECT_EQ(monitor.summary(), integration::IntegrationWatchSummary{});
}

TEST_F(IntegrationWatchMonitorTest, AMalformedConfigurationTickReportsNothing) {
    testing::TemporaryDirectory folder{"glim-watch"};
    const std::string file = folder.write("config.json", "{ not json");
    const SettingsConfigStore store{fileLocation(file)};
    const auto gather = IntegrationWatchMonitor::standardGather(store, hooks::RelayExecutable{});
    EXPECT_EQ(gather(), std::nullopt);

    IntegrationWatchMonitor monitor(gather, timers_);
    monitor.apply(factsWithBlind("pi"));
    int reports = 0;
    monitor.onChange = [&reports](const integration::IntegrationWatchSummary&) { ++reports; };
    monitor.onFacts = [&reports](const SettingsDiagnostics::Facts&) { ++reports; };
    monitor.refresh();
    ASSERT_TRUE(testing::settle([&] { return !monitor.isGathering(); }));
    EXPECT_EQ(reports, 0);
    ASSERT_EQ(monitor.summary().blind.size(), 1u);
    EXPECT_EQ(monitor.summary().blind[0].name, "pi");
}

}  // namespace
}  // namespace glim::app
