/*
 * Exercises the run behind `glim doctor --fix`: reading its arguments, refusing to start, and the
 * steps a run reports. The fixture gives each test a temporary home with an executable helper and
 * passes a manual clock to run, so a time limit passes only when a test advances that clock. The
 * tests first compare the order of step kinds, then look into single steps. Success is checked
 * apart from the steps, because a blind verdict does not by itself fail a run.
 */
#include "GlimHookTransport/Setup/IntegrationFix.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace IntegrationFix;
using IntegrationSetup::BlindReason;
using IntegrationSetup::Watch;

TEST(IntegrationFixArguments, OnlyFixAndOneHarnessAreAccepted) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> harness;
        // Set when a refusal is expected, and then the argument that the refusal must carry. For
        // --fix a b, the a is taken as the harness and b is the offending one.
        std::optional<std::string> offending;
    };
    const Case cases[] = {
        {{"--fix"}, std::nullopt, std::nullopt},
        {{"--fix", "zcode"}, "zcode", std::nullopt},
        {{}, std::nullopt, ""},
        {{"zcode", "--fix"}, std::nullopt, "zcode"},
        {{"--fix", "--fix"}, std::nullopt, "--fix"},
        {{"--fix", "-v"}, std::nullopt, "-v"},
        {{"--fix", "a", "b"}, std::nullopt, "b"},
        {{"--fix", "a", "-v"}, std::nullopt, "-v"},
        {{"fix"}, std::nullopt, "fix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offending.value_or("accepted"));
        try {
            EXPECT_EQ(parseArguments(c.arguments), c.harness);
            // Reached only when parsing did not throw, so it fails a case whose expected refusal
            // never came.
            EXPECT_EQ(c.offending, std::nullopt);
        } catch (const Refusal& refusal) {
            // Guards the dereferences below: a refusal of arguments that should be accepted stops
            // here.
            ASSERT_TRUE(c.offending.has_value());
            EXPECT_EQ(refusal, Refusal(Refusal::Usage{*c.offending}));
            EXPECT_EQ(refusal.description(),
                      "unknown argument " + *c.offending + ". Usage: glim doctor --fix [harness]");
            EXPECT_EQ(refusal.exitCode(), 2);
        }
    }
}

TEST(IntegrationFixRefusal, NoRelayComesFirstThenAnUnknownHarness) {
    const std::vector<std::shared_ptr<HarnessAdapter>> adapters = {
        std::make_shared<fakes::TestAdapter>(fakes::testIdentity("zcode", "ZCode"))};
    const sys::Url relay = fileLocation("/opt/glim/libexec/glimagents/glim");
    const sys::Url expected = fileLocation("/opt/glim/libexec/glimagents/glim");

    // Two refusals apply here, a missing relay and an unknown harness. The relay must win, which
    // the exit code 1 instead of 2 confirms.
    const auto bundled = refusal(std::nullopt, expected, adapters, "nobody");
    ASSERT_TRUE(bundled);
    EXPECT_EQ(bundled->description(),
              "This launch has no glim helper at /opt/glim/libexec/glimagents/glim, so there "
              "is no relay path the app can vouch for.");
    EXPECT_EQ(bundled->exitCode(), 1);
    // With no expected path there is no helper to name, so the message speaks of the app bundle
    // instead.
    const auto bare = refusal(std::nullopt, std::nullopt, adapters, std::nullopt);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->description(),
              "This launch is not an app bundle, so there is no relay path the app can vouch for.");

    const auto unknown = refusal(relay, std::nullopt, adapters, "nobody");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->description(), "no enabled harness matched nobody");
    EXPECT_EQ(unknown->exitCode(), 2);
    // No refusal means that the run may start. Without a named harness there is nothing to match,
    // so the next call passes too.
    EXPECT_EQ(refusal(relay, std::nullopt, adapters, "zcode"), std::nullopt);
    EXPECT_EQ(refusal(relay, std::nullopt, adapters, std::nullopt), std::nullopt);
}

class IntegrationFixTest : public ::testing::Test {
protected:
    IntegrationFixTest() {
        environment_.isolateHome(home_.path());
        fs::create_directories(home_.path("plugins"));
        // relay() points at this helper, so it is written as a real file with mode 0755 before any
        // test starts a run.
        fs::create_directories(home_.path("app/libexec/glimagents"));
        ::chmod(home_.write("app/libexec/glimagents/glim", "#!/bin/sh\n").c_str(), 0755);
    }

    sys::Url relay() const { return fileLocation(home_.path("app/libexec/glimagents/glim")); }
    sys::Url backups() const { return fileLocation(home_.path("state/backups")); }

    // The id doubles as the display name, which is why a message about the adapter called hung
    // reads "Checking hung for problems". The given function is the adapter's check and may block
    // or return repairs.
    std::shared_ptr<fakes::TestRepairingAdapter> repairing(const std::string& id,
                                                           fakes::TestRepairingAdapter::Repairs repairs) {
        return std::make_shared<fakes::TestRepairingAdapter>(fakes::testIdentity(id, id),
                                                             home_.path("plugins/" + id), std::move(repairs));
    }

    // Every run in these tests goes through here with the same limits. The 5 s bounds the check
    // for repairs: the test with the hung check advances the clock by just that much.
    Result fix(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
               const std::optional<std::string>& harness = std::nullopt) {
        return run(adapters, harness, relay(), backups(), 5s, 30s, clock_);
    }

    // Declared before environment_, so the directory exists first and is removed last, after the
    // environment that was pointed at it is gone.
    glim::testing::TemporaryDirectory home_{"glim-fix"};
    glim::testing::ScopedEnvironment environment_;
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date::fromUnixSeconds(1700000000));
};

// Reduces a result to the variant index of each step, so that a whole run can be compared as one
// list of numbers.
std::vector<std::size_t> kinds(const Result& result) {
    std::vector<std::size_t> indices;
    for (const Step& step : result.steps) indices.push_back(step.value.index());
    return indices;
}
// These are positions of the alternatives in Step::value. Reordering that variant means changing
// them here too, or the tests compare the wrong kinds.
constexpr std::size_t note = 0, installed = 1, repaired = 2, unrepaired = 3, verdict = 4;

TEST_F(IntegrationFixTest, WhenEverythingIsCurrentOnlyVerdictsAreGiven) {
    auto hooks = std::make_shared<fakes::TestHooksAdapter>(fakes::testIdentity("hooks", "Hooks"),
                                                           home_.path("hooks.json"), home_.path("state"));
    hooks->note = "Review the hooks.";
    // Nothing is installed yet, so this run writes the hooks, and the adapter's note follows the
    // install.
    const auto first = fix({hooks});
    EXPECT_EQ(kinds(first), (std::vector<std::size_t>{installed, note, verdict}))
        << "advice after the install";
    EXPECT_TRUE(first.succeeded);

    // The same adapter and files again. The first run left nothing to install, and without an
    // install the note is not repeated.
    const auto second = fix({hooks});
    ASSERT_EQ(kinds(second), (std::vector<std::size_t>{verdict}));
    EXPECT_EQ(std::get<Step::Verdict>(second.steps[0].value),
              (Step::Verdict{HarnessID{"hooks"}, "Hooks", Watch{Watch::Watched{}}, true}));
    EXPECT_TRUE(second.succeeded);
}

TEST_F(IntegrationFixTest, AHarnessThatIsNotOnThisComputerIsLeftAlone) {
    auto absent = std::make_shared<fakes::TestHooksAdapter>(
        fakes::testIdentity("absent", "Absent"), home_.path("absent/settings.json"), home_.path("state"));
    // Neither path exists, so the harness counts as absent. The run must not create its folder
    // just to put settings in it.
    absent->presence = {fileLocation(home_.path("absent")), fileLocation(home_.path("absent.json"))};
    // Its presence list is left as constructed, and its settings file is expected at the end: an
    // absent harness must not keep the others from being installed.
    auto present = std::make_shared<fakes::TestHooksAdapter>(
        fakes::testIdentity("present", "Present"), home_.path("present/settings.json"), home_.path("state"));
    // A repairing plugin harness whose only sign would be its folder.
    class AbsentRepairing : public fakes::TestRepairingAdapter, public HarnessPresenceDetectable {
    public:
        using TestRepairingAdapter::TestRepairingAdapter;
        // This is the very folder that an install would fill. It does not exist at the start, so
        // the harness must be neither installed nor checked for repairs.
        std::vector<sys::Url> presencePaths() const override { return {fileLocation(pluginDirectory)}; }
    };
    // Atomic because a check can run on a thread other than the test's.
    std::atomic<int> checked = 0;
    auto absentRepairing = std::make_shared<AbsentRepairing>(
        fakes::testIdentity("gone", "Gone"), home_.path("plugins/gone"), [&checked](std::stop_token) {
            ++checked;
            return std::vector<IntegrationRepair>{};
        });

    // Naming the absent harness must not force an install either, so the same expectations hold
    // for a run over all and for a run over it alone.
    for (const std::optional<std::string>& harness :
         {std::optional<std::string>(), std::optional<std::string>("absent")}) {
        const Result result = fix({absent, present, absentRepairing}, harness);
        EXPECT_FALSE(fs::exists(home_.path("absent"))) << harness.value_or("all");
        // In the run over all, step 0 is the install of the present harness and the absent one's
        // verdict is step 1. When the absent harness is named, its verdict comes first.
        EXPECT_EQ(std::get<Step::Verdict>(result.steps[harness ? 0 : 1].value),
                  (Step::Verdict{HarnessID{"absent"}, "Absent",
                                 Watch{Watch::Blind{BlindReason{BlindReason::NotHooked{}}}}, false}));
        // The absent harness is not hooked, yet this is no failure, since there was nothing to
        // fix.
        EXPECT_TRUE(result.succeeded) << harness.value_or("all");
    }
    EXPECT_TRUE(fs::exists(home_.path("present/settings.json")));
    EXPECT_FALSE(fs::exists(home_.path("plugins/gone")));
    EXPECT_EQ(checked, 0);
}

TEST_F(IntegrationFixTest, APluginSwitchedOffInTheHarnessLeavesItsManualRepairAndABlindVerdict) {
    auto off = repairing("agy", [](std::stop_token) {
        return std::vector<IntegrationRepair>{IntegrationRepair::manual(
            "agy.enable-plugin", "The plugin is disabled.", "Enable the plugin in the harness.")};
    });
    off->disabled = "Enable the plugin in the harness.";
    // This run gets the install out of the way. Its result is dropped, so the second one shows
    // just what remains on every later run.
    fix({off});
    const auto result = fix({off});
    ASSERT_EQ(kinds(result), (std::vector<std::size_t>{unrepaired, verdict}));
    // A manual repair cannot be carried out by the run, so the reason given is its action, the
    // thing the user has to do.
    EXPECT_EQ(std::get<Step::Unrepaired>(result.steps[0].value).reason, "Enable the plugin in the harness.");
    EXPECT_EQ(std::get<Step::Verdict>(result.steps[1].value).watch,
              (Watch{Watch::Blind{
                  BlindReason{BlindReason::DisabledInHarness{"Enable the plugin in the harness."}}}}));
    // A repair left undone fails the run, even though the plugin itself is installed.
    EXPECT_FALSE(result.succeeded);
}

TEST_F(IntegrationFixTest, AHungCheckGivesItsDiagnosisAndTheRunGoesOnRepairByRepair) {
    auto release = std::make_shared<std::promise<void>>();
    // The lambda owns a share of the future, so the worker can go on waiting after the run has
    // given up on it.
    auto hung = repairing("hung", [gate = release->get_future().share()](std::stop_token) {
        gate.wait();
        return std::vector<IntegrationRepair>{};
    });
    // The first repair throws and the second works, which shows that a failed repair does not stop
    // the next one of the same harness.
    auto mixed = repairing("mixed", [](std::stop_token) {
        return std::vector<IntegrationRepair>{
            IntegrationRepair::performable(
                "mixed.fail", "One is broken.", "Fix it.",
                [](std::stop_token) { throw AdapterError::io("The file is locked."); }),
            IntegrationRepair::performable("mixed.ok", "Two is stale.", "Refresh it.",
                                           [](std::stop_token) {}),
        };
    });
    // The run blocks on the manual clock, so it needs its own thread while the test moves the
    // time.
    auto pending = std::async(std::launch::async, [&] { return fix({hung, mixed}); });
    // The clock may move only once the run sleeps. Advanced earlier, the 5 s would be over before
    // the wait began, and the run would then wait for 5 s more that never come.
    ASSERT_TRUE(clock_->waitForSleepers(1, 10s));
    clock_->advance(5s);
    const Result result = pending.get();
    // The check is released only after the result is in hand, which proves that the run did not
    // wait for it.
    release->set_value();

    // Notes and installs for both harnesses come first, then the repairs harness by harness, then
    // the verdicts. Index 4 is the hung check, 5 the failed repair and 6 the one that worked.
    ASSERT_EQ(kinds(result), (std::vector<std::size_t>{note, note, installed, installed, unrepaired,
                                                       unrepaired, repaired, verdict, verdict}));
    // The run makes this repair itself, as the check never returned any. Its id is the harness id
    // with .diagnosis added, and it cannot be performed.
    const auto& diagnosis = std::get<Step::Unrepaired>(result.steps[4].value);
    EXPECT_EQ(diagnosis.repair.id, "hung.diagnosis");
    EXPECT_EQ(diagnosis.repair.problem, "Checking hung for problems did not finish.");
    EXPECT_EQ(diagnosis.reason, "Stopped waiting after 5 s. Run `glim doctor --fix` again.");
    EXPECT_FALSE(diagnosis.repair.isPerformable);
    EXPECT_EQ(std::get<Step::Unrepaired>(result.steps[5].value).reason, "The file is locked.");
    EXPECT_EQ(std::get<Step::Repaired>(result.steps[6].value).repair.id, "mixed.ok");
    EXPECT_FALSE(result.succeeded);
}

TEST_F(IntegrationFixTest, AHarnessIsFixedAloneWhenNamedAndAFailedInstallFailsTheRun) {
    auto broken = std::make_shared<fakes::TestExtensionAdapter>(fakes::testIdentity("pi", "pi"),
                                                                home_.path("pi/ext.ts"));
    // Without a source there is nothing to write, so the install of this adapter fails.
    broken->source.reset();
    auto fine = std::make_shared<fakes::TestExtensionAdapter>(fakes::testIdentity("ok", "ok"),
                                                              home_.path("ok/ext.ts"));

    // The broken adapter is in the list too, but naming the other one keeps it out of the steps
    // and out of the success.
    const Result alone = fix({broken, fine}, "ok");
    EXPECT_EQ(kinds(alone), (std::vector<std::size_t>{installed, verdict}));
    EXPECT_TRUE(alone.succeeded);

    // The first run already installed the fine adapter, so the single install step here belongs to
    // the broken one. A failed attempt is still reported as an install step, with the failure in
    // its outcome.
    const Result both = fix({broken, fine});
    ASSERT_EQ(kinds(both), (std::vector<std::size_t>{installed, verdict, verdict}));
    EXPECT_FALSE(std::get<Step::Installed>(both.steps[0].value).outcome.succeeded());
    EXPECT_FALSE(both.succeeded);
}

}  // namespace
}  // namespace glim::hooks
