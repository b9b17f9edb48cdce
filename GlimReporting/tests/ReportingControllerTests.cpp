#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "GlimReporting/Controller/ReportingController.hpp"
#include "GlimReporting/Controller/ReportingEventTap.hpp"
#include "GlimReporting/tests/ReportingTestServer.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::reporting {
namespace {

using testing::ReportingTestServer;

const Date noon = Date::fromUnixSeconds(1'772'625'600);  // 2026-03-04T12:00Z

AgentEvent outputOf(std::string native, Date at, Delivery delivery = Delivery::live) {
    return {.session = {HarnessID{"claude-code"}, std::move(native)},
            .kind = {AgentEventKind::Output{}},
            .timestamp = at,
            .observedAt = at,
            .delivery = delivery};
}

class ReportingControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<ReportingController> make(ReportingConsentState consent, std::string version = "1.4.2",
                                              std::string endpoint = "") {
        return std::make_shared<ReportingController>(
            consent, ReportingController::Environment{
                         .endpoint = endpoint.empty() ? server.url() : endpoint,
                         .stateDirectory = home.path("state"),
                         .install = {home.path("config")},
                         .context =
                             [version](UUID id) {
                                 return ReportingContext{id,
                                                         *ReportingVersion::make(version),
                                                         {"87"},
                                                         {"6.1"},
                                                         ReportingArchitecture::x86_64};
                             },
                         .crashDirectory = home.path("state/crashes"),
                         .appIdentifier = "org.glimagents.Glimagents",
                         .home = home.path(),
                         .allowInsecureLoopback = true,
                         .clock = clock,
                     });
    }

    // The events queued for sending, by type.
    std::vector<std::string> queuedTypes() const {
        std::vector<std::string> types;
        const std::string pending = home.path("state/reporting/pending.jsonl");
        if (!std::filesystem::exists(pending)) return types;
        const std::string bytes = glim::testing::contents(pending);
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t end = bytes.find('\n', start);
            const auto line = json::parseJson(std::string_view(bytes).substr(start, end - start));
            std::string type = line.at("type").get<std::string>();
            if (type == "updateInstalled") type += " " + line.at("previousVersion").get<std::string>();
            if (type == "dailySummary") type += " " + line.at("day").get<std::string>();
            types.push_back(type);
            start = end + 1;
        }
        return types;
    }

    std::vector<std::string> filesUnder(const std::string& path) const {
        std::vector<std::string> files;
        if (!std::filesystem::exists(path)) return files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            files.push_back(entry.path().string());
        return files;
    }

    void hourOfTicks() {
        for (int tick = 0; tick < 4; ++tick) {
            ASSERT_TRUE(clock->waitForSleepers(2, std::chrono::seconds(10)));
            clock->advance(std::chrono::seconds(900));
        }
    }

    glim::testing::TemporaryDirectory home{"glim-controller"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(noon);
    ReportingTestServer server;
};

TEST_F(ReportingControllerTest, WithoutConsentNothingIsWrittenOrSentAnywhere) {
    const struct {
        ReportingConsentState consent;
        std::string endpoint;
    } cases[] = {
        {{}, server.url()}, {{true, noon, 0}, "https://"}, {{true, noon, 0}, "http://reports.example.org"}};
    for (const auto& [consent, endpoint] : cases) {
        auto controller = make(consent, "1.4.2", endpoint);
        ReportingEventTap tap;
        tap.attach(controller);
        controller->start();
        tap.observe(outputOf("a", noon));
        controller->record({ReportingEvent::SetupCompleted{}});
        hourOfTicks();
        controller->shutdown(0);
        controller->barrier();
        EXPECT_TRUE(filesUnder(home.path()).empty()) << filesUnder(home.path()).front();
        EXPECT_TRUE(server.received().empty());
    }
}

TEST_F(ReportingControllerTest, AStartWithoutCrashReportsRemovesAFolderLeftFromEarlier) {
    std::filesystem::create_directories(home.path("state/crashes"));
    home.write("state/crashes/glimagents-1.crash", "a report");
    auto controller = make({true, std::nullopt, 0});
    controller->start();
    controller->barrier();
    EXPECT_FALSE(std::filesystem::exists(home.path("state/crashes")));
    controller->shutdown(0);
}

TEST_F(ReportingControllerTest, TracksTheInstalledVersion) {
    const ReportingConsentState on{true, std::nullopt, 0};
    {
        auto first = make(on);
        first->start();
        first->barrier();
        EXPECT_EQ(queuedTypes(), (std::vector<std::string>{"appLaunched"}));
        EXPECT_EQ(glim::testing::contents(home.path("state/reporting/last-version")), "1.4.2 87\n");
    }
    {
        auto updated = make(on, "1.5");
        updated->start();
        updated->barrier();
        EXPECT_EQ(queuedTypes(),
                  (std::vector<std::string>{"appLaunched", "appLaunched", "updateInstalled 1.4.2"}));
        EXPECT_EQ(glim::testing::contents(home.path("state/reporting/last-version")), "1.5 87\n");
    }
    home.write("state/reporting/last-version", "beta-3 12\n");
    {
        auto again = make(on, "1.5");
        again->start();
        again->barrier();
        EXPECT_EQ(queuedTypes().back(), "appLaunched");
        EXPECT_EQ(glim::testing::contents(home.path("state/reporting/last-version")), "1.5 87\n");
    }
}

TEST_F(ReportingControllerTest, SwitchingOnRenewsTheIdentityAndOffForgetsTheVersion) {
    auto controller = make({});
    controller->start();
    controller->barrier();
    EXPECT_FALSE(std::filesystem::exists(home.path("config/reporting-install-id")));
    controller->applyConsent({true, noon, 1});
    controller->barrier();
    const std::string first = glim::testing::contents(home.path("config/reporting-install-id"));
    EXPECT_TRUE(std::filesystem::is_directory(home.path("state/crashes")));
    EXPECT_TRUE(std::filesystem::exists(home.path("state/reporting/last-version")));
    controller->record({ReportingEvent::SetupCompleted{}});
    controller->barrier();
    EXPECT_EQ(queuedTypes(), (std::vector<std::string>{"setupCompleted"}));
    EXPECT_NE(glim::testing::contents(home.path("state/reporting/pending.jsonl")).find(first.substr(0, 36)),
              std::string::npos);
    controller->applyConsent({false, std::nullopt, 2});
    controller->barrier();
    EXPECT_FALSE(std::filesystem::exists(home.path("state/reporting/last-version")));
    EXPECT_FALSE(std::filesystem::exists(home.path("state/reporting/pending.jsonl")));
    EXPECT_FALSE(std::filesystem::exists(home.path("state/crashes")));
    EXPECT_EQ(glim::testing::contents(home.path("config/reporting-install-id")), first);
    controller->applyConsent({true, std::nullopt, 2});
    controller->barrier();
    EXPECT_NE(glim::testing::contents(home.path("config/reporting-install-id")), first);
}

TEST_F(ReportingControllerTest, ADayMarkedIncompleteIsNeverSummarised) {
    auto controller = make({true, std::nullopt, 0});
    ReportingEventTap tap;
    tap.attach(controller);
    controller->start();
    tap.observe(outputOf("a", noon));
    tap.observe(outputOf("replayed", noon, Delivery::replayed));
    tap.markDayIncomplete();
    tap.observe(outputOf("b", noon.advanced(60)));
    tap.observe(outputOf("c", noon.advanced(13 * 3600)));  // the next day
    controller->barrier();
    clock->setNow(noon.advanced(36 * 3600));
    hourOfTicks();
    controller->shutdown(0);
    controller->barrier();
    // The sender's first tick and the flush at quit post what was queued; which request carries
    // the summaries depends on which timer woke first, so wait for the summary itself.
    std::vector<std::string> types;
    for (int attempt = 0; attempt < 1000 && std::ranges::count(types, "dailySummary 2026-03-05") == 0;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        types.clear();
        for (const auto& request : server.received()) {
            const auto body = json::parseJson(request.body);
            for (const auto& event : body.at("events"))
                if (event.at("type") == "dailySummary")
                    types.push_back("dailySummary " + event.at("day").get<std::string>());
        }
    }
    EXPECT_EQ(std::ranges::count(types, "dailySummary 2026-03-04"), 0);
    EXPECT_EQ(std::ranges::count(types, "dailySummary 2026-03-05"), 1);
}

TEST_F(ReportingControllerTest, ShutdownWaitsAtMostItsTimeout) {
    auto controller = make({true, std::nullopt, 0});
    controller->start();
    glim::testing::Gate gate;
    controller->withContext([&](const ReportingContext&) { gate.enterAndWait(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    std::thread quitting([&] { controller->shutdown(0.5); });
    ASSERT_TRUE(clock->waitForSleepers(3, std::chrono::seconds(10)));  // both timers and the quit
    clock->advance(std::chrono::milliseconds(500));
    quitting.join();
    gate.release();
    controller->barrier();
}

TEST_F(ReportingControllerTest, DestructionWithAHeldQueueWaitsOnlyItsBoundAndTheQueueClosesLater) {
    auto controller = make({true, std::nullopt, 0});
    controller->start();
    // Shared with the reporting queue, which outlives the controller here.
    const auto gate = std::make_shared<glim::testing::Gate>();
    const auto finished = std::make_shared<std::atomic<bool>>(false);
    controller->withContext([gate, finished](const ReportingContext&) {
        gate->enterAndWait();
        finished->store(true);
    });
    ASSERT_TRUE(gate->waitUntilEntered());
    std::thread quitting([&] { controller.reset(); });
    ASSERT_TRUE(clock->waitForSleepers(3, std::chrono::seconds(10)));  // both timers and the close
    clock->advance(std::chrono::milliseconds(500));
    quitting.join();
    gate->release();
    // The held work ends and the close frees what the queue shared: the clock is the test's alone.
    const auto deadline = std::chrono::steady_clock::now() + glim::testing::Gate::bound;
    while (clock.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(finished->load());
    EXPECT_EQ(clock.use_count(), 1);
}

}  // namespace
}  // namespace glim::reporting
