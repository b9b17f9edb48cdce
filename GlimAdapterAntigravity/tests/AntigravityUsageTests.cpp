/*
 * Covers the usage report of agy from its JSON to the published stream. The first test gives
 * AntigravityUsage::snapshot ready-made reports and checks the limits built from them. The second
 * runs a whole adapter against a small shell script in place of agy, with a manual clock, so that
 * polls happen only when the test moves time on. There the order matters: wait until the poller
 * sleeps, change the report if needed, then advance the clock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/Agy/AntigravityUsage.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/StreamWait.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

using namespace std::chrono_literals;

const HarnessID harness{"antigravity"};

// Wraps bucket objects in the nesting the reader expects, with one group; an empty string gives a
// report with no buckets.
std::string report(const std::string& buckets) {
    return R"({"command":{"data":{"groups":[{"buckets":[)" + buckets + "]}]}}}";
}

TEST(AntigravityUsage, BucketsBecomeLimits) {
    const std::optional<UsageSnapshot> snapshot = AntigravityUsage::snapshot(
        report(
            R"({"id":"w","name":"Anything","window":"weekly","remaining_fraction":0.25,"reset_time":"2026-07-01T00:00:00Z"},)"
            R"({"id":"f","window":"5h","remaining_fraction":0},)"
            R"({"id":"plain\nid","remaining_fraction":1,"reset_time":"soon"},)"
            R"({"id":"named","name":"Pro\tmodels","window":null,"remaining_fraction":0.5},)"
            R"({"id":"over","remaining_fraction":1.2},{"id":"under","remaining_fraction":-0.1})"),
        harness, Date{7});
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->harness, harness);
    EXPECT_EQ(snapshot->updatedAt, Date{7});
    // The percentage is the used share, so 0.25 remaining becomes 75. The label comes from the
    // window if there is one, then the name, then the id: "weekly" wins over "Anything", and a
    // null window falls back to "Pro models". An unreadable reset time is dropped while its bucket
    // stays, but fractions outside 0 to 1 lose the bucket.
    EXPECT_EQ(snapshot->limits,
              (std::vector<UsageLimit>{{"w", "Week", 75, ISO8601::parse("2026-07-01T00:00:00Z")},
                                       {"f", "5h", 100, std::nullopt},
                                       {"plain id", "plain id", 0, std::nullopt},
                                       {"named", "Pro models", 50, std::nullopt}}));

    // Each report leaves no usable bucket, through a wrong type, a missing id, a fraction out of
    // range or no data at all. The answer is then no snapshot, not one with empty limits.
    for (const std::string& unreadable :
         {report(R"({"id":"x","remaining_fraction":"0.5"})"), report(R"({"remaining_fraction":0.5})"),
          std::string(R"({"command":{}})"), std::string("not json"),
          report(R"({"id":"x","remaining_fraction":0.5,"name":3})"), report(""),
          report(R"({"id":"x","remaining_fraction":2})")}) {
        EXPECT_FALSE(AntigravityUsage::snapshot(unreadable, harness, Date{}).has_value()) << unreadable;
    }
}

TEST(AntigravityUsage, PollsPublishOnlyChangedLimits) {
    glim::testing::TemporaryDirectory directory{"glim-agy-usage"};
    const std::string output = directory.path("usage.json");
    // The script exits with 3 unless it is called as "usage --json" with the internal-run variable
    // set to 1. It notes each accepted run in a file before printing the current report, which
    // lets the test count polls and change their answer.
    const std::string agy =
        directory.write("agy",
                        "#!/bin/sh\n[ \"$1 $2 $GLIMAGENTS_INTERNAL_RUN\" = 'usage --json 1' ] || exit 3\n"
                        "echo run >> '" +
                            directory.path("runs") + "'\ncat '" + output + "'\n");
    ::chmod(agy.c_str(), 0755);
    const auto write = [&output](const std::string& text) { std::ofstream(output) << text; };
    write(report(
        R"({"id":"w","window":"weekly","remaining_fraction":0.5,"reset_time":"2026-07-01T00:00:00Z"})"));

    Configuration configuration;
    configuration.stateDirectoryPath = directory.path("state");
    configuration.adapterSettings["antigravity"] = {{"agyPath", agy}, {"dataRoots", directory.path("data")}};
    auto clock = std::make_shared<ManualClock>(Date{1000});
    const auto adapter =
        AntigravityAdapter::make(configuration, {{"PATH", "/usr/bin:/bin"}, {"SECRET", "x"}},
                                 {.clock = clock,
                                  .internalRuns = std::make_shared<InternalRuns>(directory.path()),
                                  .liveSettings = [] { return AntigravityAdapter::SettingsMap{}; }});
    EXPECT_TRUE(adapter->capabilities().reportsUsageLimits);
    auto updates = adapter->usageUpdates();
    // The first poll needs no advance of the clock, so its snapshot arrives at time 1000.
    const std::optional<UsageSnapshot> first = glim::testing::nextWithin(updates, 20s);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->limits.front().usedPercent, 50);

    // The same limits again publish nothing; a changed reset time publishes.
    const auto runs = [&directory] {
        // One line is written per run, so counting line breaks counts runs; a file not yet created
        // counts as 0.
        std::ifstream file(directory.path("runs"));
        return std::count(std::istreambuf_iterator<char>(file), {}, '\n');
    };
    // Advancing before the poller sleeps would be lost on it: it would start its 300 seconds from
    // the later time and the expected run would not come.
    ASSERT_TRUE(clock->waitForSleepers(1, 20s));
    clock->advance(300s);
    // This deadline uses real time, because the manual clock stands still while the script runs.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (runs() < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(runs(), 2);
    // The run is noted before the script prints the report, so a count of 2 does not mean the poll
    // is over. Waiting for it to sleep again keeps the new report out of the second poll.
    ASSERT_TRUE(clock->waitForSleepers(1, 20s));
    write(report(
        R"({"id":"w","window":"weekly","remaining_fraction":0.5,"reset_time":"2026-07-02T00:00:00Z"})"));
    clock->advance(300s);
    const std::optional<UsageSnapshot> second = glim::testing::nextWithin(updates, 20s);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->limits.front().resetsAt, ISO8601::parse("2026-07-02T00:00:00Z"));
    // Two advances of 300 from 1000 give 1600. Had the unchanged poll been published, its snapshot
    // would have come next in the stream, dated 1300.
    EXPECT_EQ(second->updatedAt, Date{1600}) << "the first repeat was not published";
}

}  // namespace
}  // namespace glim::agy
