/*
 * Exercises the functions that gather facts about registered harnesses, install their
 * integrations, switch their options and look for repairs, and the text that describes how the
 * program was launched. Fake adapters go into an AdapterRegistry and work on files in a temporary
 * home folder, so what install writes is what a later gather reports. Time limits are tested with
 * a ManualClock: the call runs on a second thread while the test moves the clock, and the test
 * first waits until that thread is asleep on it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"

namespace glim::app {
namespace {

namespace diagnostics = SettingsDiagnostics;
using hooks::GeneratedIntegrationStatus;
using hooks::IntegrationOption;
using hooks::fakes::TestExtensionAdapter;
using hooks::fakes::TestHooksAdapter;
using hooks::fakes::testIdentity;
using hooks::fakes::TestRepairingAdapter;

// A hooks harness that also offers an optional integration; the option function may block.
class OptionHooksAdapter : public TestHooksAdapter, public hooks::IntegrationOptionProviding {
public:
    using TestHooksAdapter::TestHooksAdapter;

    // An empty function counts as no option offered, so an adapter takes part in the option tests
    // only once option has been assigned.
    std::optional<IntegrationOption> integrationOptions(std::stop_token stopToken) override {
        return option ? option(stopToken) : std::nullopt;
    }

    std::function<std::optional<IntegrationOption>(std::stop_token)> option;
};

// An adapter whose availability hangs until it is asked to stop.
class HangingAdapter : public hooks::fakes::TestAdapter {
public:
    using TestAdapter::TestAdapter;

    // The predicate is never true, so only a stop request ends the wait; the token itself wakes
    // the condition variable and no notify is needed. A caller that stopped waiting without
    // requesting a stop would leave this thread blocked. The late answer must not show up in the
    // facts.
    AdapterAvailability availability(std::stop_token stopToken) override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait(lock, stopToken, [] { return false; });
        return AdapterAvailability::available("late");
    }
};

// Builds an option that is off and changeable unless told otherwise. It assigns no setEnabled, so
// a test that switches options has to supply its own.
IntegrationOption option(GeneratedIntegrationStatus status, bool isOn = false, bool canChange = true) {
    return IntegrationOption{.title = "Answer questions here",
                             .installationTitle = "Launcher",
                             .detail = "It starts the tool.",
                             .isOn = isOn,
                             .status = status,
                             .canChange = canChange};
}

// The leading colons are needed because plain testing inside glim finds glim::testing, which the
// members below rely on. home_ is declared first, so the folder is there before anything else is
// built and outlives the other members.
class SettingsDiagnosticsTest : public ::testing::Test {
protected:
    SettingsDiagnosticsTest() {
        // HOME points at the temporary folder, which is why the tests expect display paths such as
        // ~/harness/claude.json.
        environment_.set("HOME", home_.path());
        std::filesystem::create_directories(home_.path("harness"));
        std::filesystem::create_directories(home_.path("bin"));
        relayPath_ = home_.write("bin/glim", "#!/bin/sh\nexit 0\n");
        ::chmod(relayPath_.c_str(), 0755);
        configuration_.stateDirectoryPath = home_.path("state");
        // Only the relay is written to disk, as an executable script; this path is just named.
        launch_.executable = fileLocation(home_.path("bin/glimagents"));
        launch_.relay = fileLocation(relayPath_);
    }

    // Registers `adapter` under its own identity; its factory hands out the same object each time.
    void add(const std::shared_ptr<HarnessAdapter>& adapter) {
        registry_.registerAdapter(adapter->identity(), [adapter](const Configuration&) { return adapter; });
    }

    diagnostics::Facts gather() const { return diagnostics::gather(configuration_, launch_, registry_, {}); }

    std::shared_ptr<OptionHooksAdapter> hooksAdapter(const std::string& id, const std::string& name) const {
        return std::make_shared<OptionHooksAdapter>(
            testIdentity(id, name), home_.path("harness/" + id + ".json"), home_.path("state"));
    }

    testing::TemporaryDirectory home_{"glim-diag"};
    testing::ScopedEnvironment environment_;
    std::string relayPath_;
    Configuration configuration_{};
    hooks::RelayExecutable launch_{};
    AdapterRegistry registry_;
};

TEST_F(SettingsDiagnosticsTest, FactsFollowTheHarnessFilesAndNameTheFirstInstalledRelay) {
    const auto claude = hooksAdapter("claude", "Claude");
    const auto pi =
        std::make_shared<TestExtensionAdapter>(testIdentity("pi", "Pi"), home_.path("harness/glim.ts"));
    const auto second = hooksAdapter("second", "Second");
    add(claude);
    add(pi);
    add(second);

    const diagnostics::Facts before = gather();
    // The two kinds of integration are reported apart: claude and second write hooks, while pi
    // installs an extension file.
    ASSERT_EQ(before.hooks.size(), 2u);
    EXPECT_EQ(before.hooks[0].settingsPath, "~/harness/claude.json");
    EXPECT_EQ(before.hooks[0].status, GeneratedIntegrationStatus::missing);
    EXPECT_EQ(before.hooks[0].installCommand, "glim hooks install claude");
    // No harness file names a relay yet. The path is taken from what is installed, not from
    // launch_.relay, which is already set at this point.
    EXPECT_FALSE(before.relayPath);
    EXPECT_FALSE(before.relayExists);
    ASSERT_EQ(before.extensions.size(), 1u);
    EXPECT_EQ(before.extensions[0].path, "~/harness/glim.ts");

    // The second harness calls another relay; the first hook entry still names the path.
    const std::string otherRelay = home_.write("bin/other-glim", "#!/bin/sh\n");
    const auto outcomes =
        diagnostics::install(configuration_, fileLocation(relayPath_), HarnessID{"claude"}, registry_);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].succeeded());
    diagnostics::install(configuration_, fileLocation(otherRelay), HarnessID{"second"}, registry_);

    const diagnostics::Facts after = gather();
    EXPECT_EQ(after.hooks[0].status, GeneratedIntegrationStatus::current);
    // Unlike the settings paths, the relay path is given in full, without a tilde.
    EXPECT_EQ(after.relayPath, relayPath_);
    EXPECT_TRUE(after.relayExists);
    // There is one watch for each registered harness, whichever kind of integration it uses.
    ASSERT_EQ(after.watches.size(), 3u);
    EXPECT_EQ(after.watches[0].watch,
              hooks::IntegrationSetup::Watch{hooks::IntegrationSetup::Watch::Watched{}});
    ASSERT_TRUE(after.hooks[0].updatedAt);

    // Rewriting the file a second later changes its fact, and only its date differs.
    const std::string settings = home_.path("harness/claude.json");
    // The first entry leaves the access time alone and the second sets the modification time to
    // the next whole second. A file written at 100.7 s gets 101.0 s, so the date is later even if
    // only whole seconds are compared.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(after.hooks[0].updatedAt->unixSeconds()) + 1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, settings.c_str(), times, 0), 0);
    const diagnostics::Facts touched = gather();
    EXPECT_NE(touched.hooks[0], after.hooks[0]);
    // Putting the old date into a copy shows that updatedAt is the only field that moved.
    diagnostics::HookFact sameDate = touched.hooks[0];
    sameDate.updatedAt = after.hooks[0].updatedAt;
    EXPECT_EQ(sameDate, after.hooks[0]);
}

// The first-run screens explain trust from the facts: each hook fact carries its own harness's guide.
TEST_F(SettingsDiagnosticsTest, AHookFactCarriesItsHarnesssTrustGuide) {
    const auto codex = hooksAdapter("codex", "Codex");
    codex->guide = hooks::HookTrustGuide{
        .summary = "After setup, review the hooks in Codex before they can run.",
        .routes = {{.title = "In the terminal", .steps = {"Run codex.", "Open /hooks.", "Trust them."}}}};
    add(codex);
    add(hooksAdapter("claude", "Claude"));

    const diagnostics::Facts facts = gather();
    ASSERT_EQ(facts.hooks.size(), 2u);
    EXPECT_EQ(facts.hooks[0].trustGuide, codex->guide);
    EXPECT_EQ(facts.hooks[1].trustGuide, std::nullopt) << "a harness without a guide borrows none";
}

TEST_F(SettingsDiagnosticsTest, ADisabledHarnessIsAuditedButNeitherAskedNorCounted) {
    const auto claude = hooksAdapter("claude", "Claude");
    bool asked = false;
    // The option would answer outdated, so asking this harness would set the flag, and counting it
    // would add its name to the outdated list. Both are ruled out below, while its hook file is
    // still audited.
    claude->option = [&asked](std::stop_token) {
        asked = true;
        return std::optional(option(GeneratedIntegrationStatus::outdated));
    };
    add(claude);
    configuration_.disabledAdapters = {"claude"};

    const diagnostics::Facts facts = gather();
    ASSERT_EQ(facts.adapters.size(), 1u);
    EXPECT_FALSE(facts.adapters[0].enabled);
    EXPECT_FALSE(facts.adapters[0].available);
    EXPECT_FALSE(facts.adapters[0].detail);
    EXPECT_EQ(facts.adapters[0].accentHex, "#000000");
    EXPECT_FALSE(asked);
    EXPECT_TRUE(facts.options.empty());
    ASSERT_EQ(facts.watches.size(), 1u);
    EXPECT_FALSE(facts.watches[0].enabled);
    EXPECT_EQ(facts.hooks.size(), 1u);
    EXPECT_TRUE(facts.blindWatches().empty());
    EXPECT_TRUE(facts.outdatedHarnessNames().empty());
}

TEST_F(SettingsDiagnosticsTest, AnOfferedOptionIsKeptAndAWithdrawnOneHasNoEntry) {
    const auto offering = hooksAdapter("offering", "Offering");
    offering->option = [](std::stop_token) {
        return std::optional(option(GeneratedIntegrationStatus::current, true));
    };
    const auto withdrawn = hooksAdapter("withdrawn", "Withdrawn");
    // An option may be withdrawn at run time although the adapter can provide one. It then gets no
    // map entry at all, so contains is enough to tell the two cases apart.
    withdrawn->option = [](std::stop_token) { return std::optional<IntegrationOption>(); };
    add(offering);
    add(withdrawn);

    const diagnostics::Facts facts = gather();
    ASSERT_EQ(facts.options.size(), 1u);
    EXPECT_TRUE(facts.options.at(HarnessID{"offering"}).isOn);
    EXPECT_FALSE(facts.options.contains(HarnessID{"withdrawn"}));
    EXPECT_EQ(facts.adapters[0].available, true);
    EXPECT_EQ(facts.adapters[0].detail, "ready");
}

TEST_F(SettingsDiagnosticsTest, AHangingAvailabilityEndsAtTheBoundAndTheNextHarnessIsStillAsked) {
    ManualClock clock{Date{0}};
    add(std::make_shared<HangingAdapter>(testIdentity("stuck", "Stuck")));
    add(hooksAdapter("next", "Next"));

    std::optional<diagnostics::Facts> facts;
    // gather blocks until the clock reaches its limit, so it needs its own thread while this one
    // advances the time. facts is read only after the join, so the threads never use it at once.
    std::thread gathering(
        [&] { facts = diagnostics::gather(configuration_, launch_, registry_, {}, clock); });
    // The sleeper must be registered before the clock moves, or its limit would be counted from a
    // later time. The 30 seconds are real time and only keep a broken run from waiting for ever.
    ASSERT_TRUE(clock.waitForSleepers(1, std::chrono::seconds(30)));
    // 9 s leaves the call waiting and one more second reaches the bound of 10 s. The stop request
    // then frees the adapter, and the next harness answers without any further movement of the
    // clock.
    clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(clock.sleeperCount(), 1u) << "still waiting before the bound";
    clock.advance(std::chrono::seconds(1));
    gathering.join();

    ASSERT_TRUE(facts);
    ASSERT_EQ(facts->adapters.size(), 2u);
    EXPECT_EQ(facts->adapters[0].available, false);
    EXPECT_EQ(facts->adapters[0].detail, "did not answer within 10 s");
    EXPECT_EQ(facts->adapters[1].available, true);
}

TEST_F(SettingsDiagnosticsTest, OutdatedNamesListHooksAndExtensionsBeforeOptionsEachOnce) {
    // The facts are filled in by hand, so only the naming rule is tested and no adapter runs.
    diagnostics::Facts facts;
    for (const char* name : {"A", "B", "C", "D"}) {
        facts.adapters.push_back(diagnostics::AdapterFact{.id = name, .name = name, .enabled = true});
    }
    facts.adapters.push_back(diagnostics::AdapterFact{.id = "Off", .name = "Off", .enabled = false});
    const auto outdated = GeneratedIntegrationStatus::outdated;
    facts.hooks = {{.id = HarnessID{"B"}, .name = "B", .status = outdated},
                   {.id = HarnessID{"A"}, .name = "A", .status = GeneratedIntegrationStatus::current},
                   {.id = HarnessID{"Off"}, .name = "Off", .status = outdated}};
    facts.extensions = {{.id = HarnessID{"A"}, .name = "A", .status = outdated},
                        {.id = HarnessID{"B"}, .name = "B", .status = outdated}};
    facts.options.emplace(HarnessID{"D"}, option(outdated));
    facts.options.emplace(HarnessID{"C"}, option(GeneratedIntegrationStatus::missing));
    facts.options.emplace(HarnessID{"Off"}, option(outdated));

    // The hooks give B, as A is current there and Off is disabled. The extensions add A and skip
    // B, which is already listed. The options add D, while C is missing rather than outdated and
    // Off is disabled again. The result is B, A, D and not the order of the adapters.
    EXPECT_EQ(facts.outdatedHarnessNames(), (std::vector<std::string>{"B", "A", "D"}));
}

TEST_F(SettingsDiagnosticsTest,
       SetUpWritesOnlyEnabledHarnessesWithNotesAndKeepsPluginBackupsInTheStateFolder) {
    const auto claude = hooksAdapter("claude", "Claude");
    claude->note = "Restart Claude afterwards.";
    const auto plugin = std::make_shared<hooks::fakes::TestPluginAdapter>(testIdentity("plug", "Plug"),
                                                                          home_.path("harness/plugins/glim"));
    const auto off = hooksAdapter("off", "Off");
    add(claude);
    add(plugin);
    add(off);
    configuration_.disabledAdapters = {"off"};

    // No harness id means every enabled harness, so off is absent. Naming one, as below, narrows
    // the list to it. These paths are written in full, unlike those in the facts.
    const auto targets = diagnostics::setupTargets(configuration_, std::nullopt, registry_);
    EXPECT_EQ(targets, (std::vector<diagnostics::SetupTarget>{
                           {"Claude", home_.path("harness/claude.json"), "Restart Claude afterwards."},
                           {"Plug", home_.path("harness/plugins/glim"),
                            "Installs the test plugin into " + home_.path("harness/plugins/glim") + "."}}));
    EXPECT_EQ(diagnostics::setupTargets(configuration_, HarnessID{"plug"}, registry_).size(), 1u);

    diagnostics::install(configuration_, fileLocation(relayPath_), HarnessID{"plug"}, registry_);
    // The edit makes the installed copy differ from what install would write, so the second run
    // has something to preserve. Its backup must land in the state folder and not beside the
    // plugin.
    std::ofstream(home_.path("harness/plugins/glim/hooks/relay.sh"), std::ios::app) << "# edited by hand\n";
    const auto again =
        diagnostics::install(configuration_, fileLocation(relayPath_), HarnessID{"plug"}, registry_);
    ASSERT_EQ(again.size(), 1u);
    // The outcome holds one of several results; get_if gives null for any other kind, which the
    // assertion catches before the backup is read.
    const auto* installed = std::get_if<hooks::IntegrationSetup::Outcome::Installed>(&again[0].result);
    ASSERT_NE(installed, nullptr);
    ASSERT_TRUE(installed->backup);
    EXPECT_EQ(std::filesystem::path(*installed->backup).parent_path(), home_.path("state/backups"));
    EXPECT_FALSE(std::filesystem::exists(home_.path("harness/off.json")));
}

TEST(SettingsDiagnosticsOptionsTest, OnlyChangeableOptionsThatAreNotAlreadyRightAreSwitched) {
    std::vector<std::pair<std::string, bool>> calls;
    const auto recording = [&calls](const std::string& harness, IntegrationOption option) {
        // harness is copied into the callback because the parameter ends with this call. calls is
        // captured by reference and therefore has to outlive the options made from it.
        option.setEnabled = [&calls, harness](bool on, std::stop_token) { calls.emplace_back(harness, on); };
        return option;
    };
    // One option for each case: fixed may not be changed, current is on and up to date, outdated
    // is on but stale, switched is up to date but off, and failing throws when it is switched.
    std::map<HarnessID, IntegrationOption> options{
        {HarnessID{"fixed"}, recording("fixed", option(GeneratedIntegrationStatus::missing, false, false))},
        {HarnessID{"current"}, recording("current", option(GeneratedIntegrationStatus::current, true))},
        {HarnessID{"outdated"}, recording("outdated", option(GeneratedIntegrationStatus::outdated, true))},
        {HarnessID{"switched"}, recording("switched", option(GeneratedIntegrationStatus::current, false))},
        {HarnessID{"failing"}, option(GeneratedIntegrationStatus::missing)},
    };
    options.at(HarnessID{"failing"}).setEnabled = [](bool, std::stop_token) {
        throw Error("The VS Code executable changed. Reopen Harnesses to review it.");
    };
    // Every choice asks for on, including one for a harness that has no option.
    const std::map<HarnessID, bool> choices{{HarnessID{"fixed"}, true},    {HarnessID{"current"}, true},
                                            {HarnessID{"outdated"}, true}, {HarnessID{"switched"}, true},
                                            {HarnessID{"failing"}, true},  {HarnessID{"unknown"}, true}};

    const auto errors = diagnostics::applyOptionChoices(options, choices, {});

    // Being on is not enough to be left alone: outdated is enabled again so that it is renewed.
    // fixed, current and unknown lead to no call and no error.
    EXPECT_EQ(calls, (std::vector<std::pair<std::string, bool>>{{"outdated", true}, {"switched", true}}));
    // The exception does not leave applyOptionChoices; its message is returned under the harness
    // that threw it.
    EXPECT_EQ(errors,
              (std::map<HarnessID, std::string>{
                  {HarnessID{"failing"}, "The VS Code executable changed. Reopen Harnesses to review it."}}));
}

TEST_F(SettingsDiagnosticsTest, RepairChecksKeepOnlyHarnessesWithRepairsAndOneCheckPastItsLimitTimesOut) {
    const auto repair =
        hooks::IntegrationRepair{.id = "quick.fix", .problem = "Broken.", .action = "Fix it."};
    // Three answers that look alike to a user are told apart here: quick reports a repair, fine
    // can be asked but reports none, and plain has no repair check. Only quick gets an entry, and
    // none of them counts as timed out.
    add(std::make_shared<TestRepairingAdapter>(testIdentity("quick", "Quick"), home_.path("q"),
                                               [repair](std::stop_token) { return std::vector{repair}; }));
    add(std::make_shared<TestRepairingAdapter>(
        testIdentity("fine", "Fine"), home_.path("f"),
        [](std::stop_token) { return std::vector<hooks::IntegrationRepair>{}; }));
    add(hooksAdapter("plain", "Plain"));
    const diagnostics::RepairFacts answered = diagnostics::diagnoseRepair(configuration_, registry_, {});
    EXPECT_TRUE(answered.timedOut.empty());
    ASSERT_EQ(answered.repairs.size(), 1u);
    EXPECT_EQ(answered.repairs.at(HarnessID{"quick"}).front().id, "quick.fix");

    // A registry of its own keeps the harnesses above out of the timed run, so the one sleeper
    // counted below belongs to slow.
    AdapterRegistry hanging;
    const auto slow = std::make_shared<TestRepairingAdapter>(
        testIdentity("slow", "Slow"), home_.path("s"), [](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait(lock, stop, [] { return false; });
            return std::vector<hooks::IntegrationRepair>{};
        });
    hanging.registerAdapter(slow->identity(), [slow](const Configuration&) { return slow; });
    ManualClock clock{Date{0}};
    std::optional<diagnostics::RepairFacts> facts;
    std::thread checking([&] { facts = diagnostics::diagnoseRepair(configuration_, hanging, {}, clock); });
    ASSERT_TRUE(clock.waitForSleepers(1, std::chrono::seconds(30)));
    // 4,999 ms is still inside the limit and 1 ms more makes 5 s, half of what gather allows for
    // an availability answer.
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(clock.sleeperCount(), 1u) << "still waiting before the limit";
    clock.advance(std::chrono::milliseconds(1));
    checking.join();

    ASSERT_TRUE(facts);
    // A check that ran out of time is listed by id and has no entry among the repairs, so it
    // cannot be mistaken for a harness with nothing to repair.
    EXPECT_EQ(facts->timedOut, (std::set<HarnessID>{HarnessID{"slow"}}));
    EXPECT_TRUE(facts->repairs.empty());
}

TEST(LaunchFactsTest, EachLaunchKindSaysWhatItIsAndHowHarnessesAreFound) {
    testing::ScopedEnvironment environment;
    environment.set("HOME", "/home/dev");
    using Kind = hooks::RelayExecutable::LaunchKind;
    const std::string lookup =
        " Agent harnesses are found on this launch's PATH, by their state directories and in known install "
        "locations.";
    struct Case {
        Kind kind;
        std::string path;
        std::string detail;
    };
    for (const Case& expected : std::vector<Case>{
             {Kind::installedBundle, "/usr/local", "An installed copy." + lookup},
             {Kind::developmentBundle, "~/src/build/test",
              "A development build under a build directory, not an installed copy." + lookup},
             {Kind::bareExecutable, "~/src/glimagents",
              "A development run — a bare executable, not an installed copy." + lookup},
         }) {
        hooks::RelayExecutable launch{.executable = fileLocation("/home/dev/src/glimagents"),
                                      .bundle = expected.kind == Kind::installedBundle
                                                    ? std::optional(fileLocation("/usr/local"))
                                                    : std::optional(fileLocation("/home/dev/src/build/test")),
                                      .launchKind = expected.kind};
        // The initialiser gives every kind a bundle, so the bare executable has to lose its own
        // here. Its path then comes from the executable, ~/src/glimagents, while the other two
        // show their bundle. /usr/local lies outside the home folder and keeps its full form.
        if (expected.kind == Kind::bareExecutable) launch.bundle.reset();
        const diagnostics::LaunchFacts facts(launch);
        EXPECT_EQ(facts.path, expected.path);
        EXPECT_EQ(facts.detail, expected.detail);
    }
}

}  // namespace
}  // namespace glim::app
