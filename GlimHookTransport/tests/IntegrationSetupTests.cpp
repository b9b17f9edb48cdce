/*
 * Turns adapters into setup targets and checks each stage that follows: audit reads what is on
 * disk, watch folds the entries into one verdict, and install writes the files. The fixture keeps
 * everything under a temporary home, and its helpers build adapters whose paths are fixed, so two
 * adapters of one kind see the same files. The table test arranges one adapter per row and runs
 * targets, audit and watch in that order. Other tests cover the precedence between entries, the
 * order of targets, failures that stay with their own target, presence and the backups folder.
 */
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/PluginInstaller.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::hooks {
namespace {

namespace fs = std::filesystem;
using namespace IntegrationSetup;
using Status = GeneratedIntegrationStatus;
using fakes::TestExtensionAdapter;
using fakes::TestHooksAdapter;
using fakes::testIdentity;
using fakes::TestPluginAdapter;

// Verdicts shared by the tables below. Only the blind kind is built with a reason, which is part
// of what the comparisons check.
const Watch watched{Watch::Watched{}};
const Watch needsRepair{Watch::NeedsRepair{}};
Watch blind(BlindReason reason) {
    return Watch{Watch::Blind{std::move(reason)}};
}
const Watch notHooked = blind({BlindReason::NotHooked{}});

// A temporary home holding this launch's relay, an older relay that still exists, and the harness
// folders the test adapters write into.
class IntegrationSetupTest : public ::testing::Test {
protected:
    // Only the app and old relays get a file. The gone relay has none, which is what separates a
    // missing relay from a moved one in the audit. The home is isolated before anything is
    // written.
    IntegrationSetupTest() {
        environment_.isolateHome(home_.path());
        executable("app/libexec/glimagents/glim");
        executable("old/libexec/glimagents/glim");
        fs::create_directories(home_.path("harness/plugins"));
    }

    void executable(const std::string& name) {
        fs::create_directories(fs::path(home_.path(name)).parent_path());
        ::chmod(home_.write(name, "#!/bin/sh\n").c_str(), 0755);
    }

    std::string path(const std::string& name) const { return home_.path(name); }
    sys::Url url(const std::string& name) const { return fileLocation(path(name)); }
    sys::Url relay() const { return url("app/libexec/glimagents/glim"); }
    sys::Url oldRelay() const { return url("old/libexec/glimagents/glim"); }
    // A path that nothing here creates, so hooks installed with it point at a relay that does not
    // exist.
    sys::Url goneRelay() const { return url("gone/libexec/glimagents/glim"); }
    sys::Url backups() const { return url("state/backups"); }

    // Each call gives a new adapter over the same settings file and state folder. Hooks installed
    // through one adapter are therefore seen by the next, while fields such as trust and presence
    // have to be set again.
    std::shared_ptr<TestHooksAdapter> hooks() const {
        return std::make_shared<TestHooksAdapter>(testIdentity("hooks", "Hooks"),
                                                  path("harness/settings.json"), path("state"));
    }
    std::shared_ptr<TestExtensionAdapter> extension() const {
        return std::make_shared<TestExtensionAdapter>(testIdentity("ext", "Ext"),
                                                      path("harness/glimagents.ts"));
    }
    std::shared_ptr<TestPluginAdapter> plugin() const {
        return std::make_shared<TestPluginAdapter>(testIdentity("plug", "Plug"),
                                                   path("harness/plugins/glimagents"));
    }

    // Installs an adapter's hooks or plugin as another launch would have, with `installed` as relay.
    void installHooks(const TestHooksAdapter& adapter, const sys::Url& installed) const {
        // The relay becomes part of the generated settings, so installing with any relay but
        // relay() leaves settings that a later audit against relay() finds outdated.
        HookInstaller::install(adapter.hookSettings(installed), adapter.hookSettingsURL(), adapter.layout);
    }
    void installPlugin(const TestPluginAdapter& adapter, const sys::Url& installed) const {
        // The backups folder lies under state, outside harness/plugins, because PluginInstaller
        // refuses one inside the plugins folder.
        PluginInstaller::install(adapter.pluginFiles(installed), adapter.pluginDirectoryURL(), backups());
    }

    // Declared before environment_ and so destroyed after it: the directory must outlive the
    // environment that was pointed at its path.
    glim::testing::TemporaryDirectory home_{"glim-setup"};
    glim::testing::ScopedEnvironment environment_;
};

// Each row leaves one harness in a given state and checks four findings plus the verdict drawn
// from them. Status and relay problem are separate findings: hand-edited hooks are outdated with
// no relay problem, while hooks of an older relay are outdated and moved.
TEST_F(IntegrationSetupTest, AuditEntriesAndTheirVerdicts) {
    // Which relay path the audit should read back. Extension rows use none even when the extension
    // is current, since no relay is reported for them.
    enum class Recorded { none, thisRelay, oldRelay, goneRelay };
    struct Case {
        const char* name;
        // Runs inside the loop after the folders are cleared, not while the table is built, so a
        // row may write files freely.
        std::function<std::shared_ptr<HarnessAdapter>()> arrange;
        Status status;
        Recorded recorded;
        // Takes the recorded path because the row names it only through the enum; the loop looks
        // the path up and passes it in. A plain function pointer is enough, as the three lambdas
        // below capture nothing.
        std::optional<RelayProblem> (*problem)(const std::string& recorded);
        Watch verdict;
    };
    auto none = [](const std::string&) { return std::optional<RelayProblem>(); };
    // Expected when the recorded relay still exists but is not the one this launch uses.
    auto moved = [](const std::string& p) { return std::optional(RelayProblem{RelayProblem::Moved{p}}); };
    // Expected when no file exists at the recorded path.
    auto missing = [](const std::string& p) { return std::optional(RelayProblem{RelayProblem::Missing{p}}); };

    const std::vector<Case> cases = {
        {"hooks never installed", [&] { return hooks(); }, Status::missing, Recorded::none, none, notHooked},
        {"hooks installed by this launch",
         [&] {
             auto adapter = hooks();
             installHooks(*adapter, relay());
             return adapter;
         },
         Status::current, Recorded::thisRelay, none, watched},
        {"hooks edited by hand",
         [&] {
             auto adapter = hooks();
             installHooks(*adapter, relay());
             // Changes a single value and keeps the rest, including the relay. The entry must
             // become outdated while the recorded relay is still this launch's.
             auto settings = nlohmann::json::parse(sys::readFile(adapter->settingsPath, 1 << 20));
             settings["hooks"]["SessionStart"][0]["hooks"][0]["timeout"] = 99;
             // The stream is a temporary, so it is flushed and closed at the end of this
             // statement, before the audit reads the file.
             std::ofstream(adapter->settingsPath) << settings.dump();
             return adapter;
         },
         Status::outdated, Recorded::thisRelay, none, needsRepair},
        {"hooks of an older relay that still exists",
         [&] {
             auto adapter = hooks();
             installHooks(*adapter, oldRelay());
             return adapter;
         },
         Status::outdated, Recorded::oldRelay, moved, needsRepair},
        {"hooks of a relay that is gone, outdated too",
         [&] {
             auto adapter = hooks();
             // Both findings apply here, outdated settings and a missing relay. The missing relay
             // decides the verdict: blind with the recorded path as its reason, not a repair.
             installHooks(*adapter, goneRelay());
             return adapter;
         },
         Status::outdated, Recorded::goneRelay, missing,
         blind({BlindReason::RelayMissing{path("gone/libexec/glimagents/glim")}})},
        {"current hooks awaiting review",
         [&] {
             auto adapter = hooks();
             installHooks(*adapter, relay());
             // The settings on disk are current, so the pending review alone turns the verdict
             // from watched to blind. Its text is passed on as the reason.
             adapter->trust = HookTrustReviewRequired{"Review the hooks in the harness."};
             return adapter;
         },
         Status::current, Recorded::thisRelay, none,
         blind({BlindReason::Untrusted{"Review the hooks in the harness."}})},
        {"current hooks with recorded trust",
         [&] {
             auto adapter = hooks();
             installHooks(*adapter, relay());
             adapter->trust = HookTrustRecorded{"Trusted."};
             return adapter;
         },
         Status::current, Recorded::thisRelay, none, watched},
        {"current hooks with unknown trust",
         [&] {
             auto adapter = hooks();
             installHooks(*adapter, relay());
             // Unknown trust does not make the harness blind; only a required review does among
             // the trust states tried here.
             adapter->trust = HookTrustUnknown{"No handlers found."};
             return adapter;
         },
         Status::current, Recorded::thisRelay, none, watched},
        {"outdated hooks awaiting review need repair first",
         [&] {
             auto adapter = hooks();
             installHooks(*adapter, oldRelay());
             // With outdated hooks the repair comes first, and the pending review does not show in
             // the verdict. Compare the row with current hooks, where the same trust state gives
             // blind.
             adapter->trust = HookTrustReviewRequired{"Review the hooks in the harness."};
             return adapter;
         },
         Status::outdated, Recorded::oldRelay, moved, needsRepair},
        {"extension never installed", [&] { return extension(); }, Status::missing, Recorded::none, none,
         notHooked},
        {"extension whose source cannot be generated",
         [&] {
             auto adapter = extension();
             // With no source to generate and no file on disk, the audit still has to return an
             // entry, marked missing, instead of throwing.
             adapter->source.reset();
             return adapter;
         },
         Status::missing, Recorded::none, none, notHooked},
        {"extension that differs",
         [&] {
             auto adapter = extension();
             // Any text other than the generated source makes the extension outdated. No relay is
             // read from it, so both relay findings stay empty.
             home_.write("harness/glimagents.ts", "// an older extension\n");
             return adapter;
         },
         Status::outdated, Recorded::none, none, needsRepair},
        {"extension as this launch writes it",
         [&] {
             auto adapter = extension();
             // Writes the generated bytes directly instead of calling install. The 0644 set next
             // makes the mode independent of the umask.
             home_.write("harness/glimagents.ts", *adapter->source);
             ::chmod(path("harness/glimagents.ts").c_str(), 0644);
             return adapter;
         },
         Status::current, Recorded::none, none, watched},
        {"plugin never installed", [&] { return plugin(); }, Status::missing, Recorded::none, none,
         notHooked},
        {"plugin installed by this launch",
         [&] {
             auto adapter = plugin();
             installPlugin(*adapter, relay());
             return adapter;
         },
         Status::current, Recorded::thisRelay, none, watched},
        {"plugin of an older relay that still exists",
         [&] {
             auto adapter = plugin();
             installPlugin(*adapter, oldRelay());
             return adapter;
         },
         Status::outdated, Recorded::oldRelay, moved, needsRepair},
        {"current plugin switched off in the harness",
         [&] {
             auto adapter = plugin();
             installPlugin(*adapter, relay());
             // The files are current, so the switch in the harness alone makes the verdict blind,
             // with this text as the reason.
             adapter->disabled = "Enable the plugin in the harness.";
             return adapter;
         },
         Status::current, Recorded::thisRelay, none,
         blind({BlindReason::DisabledInHarness{"Enable the plugin in the harness."}})},
        {"installed plugin whose files cannot be generated now",
         [&] {
             auto adapter = plugin();
             installPlugin(*adapter, relay());
             // Set after the install, which needs the files itself. The plugin stays on disk, yet
             // the entry reads as missing with no recorded relay, and the verdict is therefore not
             // hooked.
             adapter->failFiles = true;
             return adapter;
         },
         Status::missing, Recorded::none, none, notHooked},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row wrote, so rows do not depend on their order. The relays
        // under app and old stay, since only the constructor creates them.
        fs::remove_all(path("harness"));
        fs::remove_all(path("state"));
        fs::create_directories(path("harness/plugins"));
        const std::shared_ptr<HarnessAdapter> adapter = c.arrange();
        // One adapter with one wiring interface gives exactly one entry, so the verdict below is
        // drawn from that entry alone.
        const std::vector<AuditEntry> entries = audit(targets({adapter}), relay());
        ASSERT_EQ(entries.size(), 1u);
        const AuditEntry& entry = entries[0];

        const std::map<Recorded, std::optional<std::string>> recorded = {
            {Recorded::none, std::nullopt},
            {Recorded::thisRelay, path("app/libexec/glimagents/glim")},
            {Recorded::oldRelay, path("old/libexec/glimagents/glim")},
            {Recorded::goneRelay, path("gone/libexec/glimagents/glim")}};
        EXPECT_EQ(entry.status, c.status) << toString(entry.status);
        EXPECT_EQ(entry.installedRelay, recorded.at(c.recorded));
        // When nothing is recorded the function gets a filler text, which does no harm because
        // each such row uses `none`, and that ignores its argument.
        EXPECT_EQ(entry.relayProblem, c.problem(recorded.at(c.recorded).value_or("")));
        // The target is built afresh to show that the entry reports the location the target itself
        // gives.
        EXPECT_EQ(entry.path, targets({adapter})[0].location().path);
        EXPECT_EQ(watch(entries), c.verdict);
    }
}

// Builds the entries by hand, without touching the disk, to fix the order of precedence: a blind
// entry beats a repair, a repair beats watched, and no entries at all give no verdict.
TEST(IntegrationSetupWatch, OneHarnessIsJudgedByItsFirstBlindEntryElseAnyRepair) {
    const AuditEntry current{.status = Status::current};
    const AuditEntry outdated{.status = Status::outdated};
    const AuditEntry absent{.status = Status::missing};
    // Current by status but with a missing relay, so it counts as blind through its relay problem
    // alone.
    const AuditEntry gone{.status = Status::current,
                          .relayProblem = RelayProblem{RelayProblem::Missing{"/gone/glim"}}};
    struct Case {
        const char* name;
        std::vector<AuditEntry> entries;
        std::optional<Watch> verdict;
    };
    // In {outdated, absent} the repair comes first in the list, yet the missing second entry makes
    // the verdict not hooked. In {gone, absent} both are blind, and the reason of the first, the
    // missing relay, is kept.
    const Case cases[] = {
        {"no entries", {}, std::nullopt},
        {"all current", {current, current}, watched},
        {"one outdated", {current, outdated}, needsRepair},
        {"a blind second entry wins over a repair", {outdated, absent}, notHooked},
        {"the first blind entry wins", {gone, absent}, blind({BlindReason::RelayMissing{"/gone/glim"}})},
    };
    for (const Case& c : cases) EXPECT_EQ(watch(c.entries), c.verdict) << c.name;
}

// Adopts all three wiring interfaces, as an adapter may.
class EveryKindAdapter : public fakes::TestAdapter,
                         public HookConfigurableAdapter,
                         public ExtensionInstallableAdapter,
                         public PluginInstallableAdapter {
public:
    EveryKindAdapter() : TestAdapter(testIdentity("every", "Every")) {}
    // The /every paths are only compared as text; no test installs or audits this adapter.
    sys::Url hookSettingsURL() const override { return fileLocation("/every/settings.json"); }
    nlohmann::ordered_json hookSettings(const sys::Url&) const override {
        return nlohmann::ordered_json::object();
    }
    bool answersLive() const override { return false; }
    std::optional<HookTrustState> hookTrust() const override { return std::nullopt; }
    std::optional<HookTrustGuide> hookTrustGuide() const override { return std::nullopt; }
    HookConfigLayout hookConfigLayout() const override { return HookConfigLayout::standard(); }
    // Differs from the plugin summary below, so the test can tell which interface a target's note
    // came from.
    std::optional<std::string> setupNote() const override { return "A note."; }
    sys::Url extensionURL() const override { return fileLocation("/every/ext.ts"); }
    std::string extensionSource() const override { return ""; }
    sys::Url pluginDirectoryURL() const override { return fileLocation("/every/plugin"); }
    std::vector<PluginFile> pluginFiles(const sys::Url&) const override { return {}; }
    std::string pluginSummary() const override { return "A summary."; }
    std::optional<HookTrustState> pluginTrust() const override { return std::nullopt; }
};

// Targets come out adapter by adapter, and within one adapter as hooks, extension, plugin. Here
// plain gives none, every gives three and the extension adapter one, four in all.
TEST_F(IntegrationSetupTest, TargetsFollowTheAdaptersAndTheirInterfacesInOrder) {
    const std::shared_ptr<HarnessAdapter> every = std::make_shared<EveryKindAdapter>();
    const std::shared_ptr<HarnessAdapter> plain =
        std::make_shared<fakes::TestAdapter>(testIdentity("plain", "Plain"));
    const std::vector<std::shared_ptr<HarnessAdapter>> adapters = {plain, every, extension()};

    const std::vector<Target> all = targets(adapters);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Target::Hooks>(all[0].kind));
    EXPECT_TRUE(std::holds_alternative<Target::Extension>(all[1].kind));
    EXPECT_TRUE(std::holds_alternative<Target::Plugin>(all[2].kind));
    EXPECT_EQ(all[2].name, "Every");
    EXPECT_EQ(all[3].id, HarnessID{"ext"});
    EXPECT_EQ(all[0].setupNote(), "A note.");
    // The adapter does have a note, but it belongs to its hooks target; the extension target has
    // none to show.
    EXPECT_EQ(all[1].setupNote(), std::nullopt);
    EXPECT_EQ(all[2].setupNote(), "A summary.");
    EXPECT_EQ(all[2].location().path, "/every/plugin");

    EXPECT_EQ(targets(adapters, HarnessID{"ext"}).size(), 1u);
    // An adapter that is known but has no wiring interface and an id that matches nobody look the
    // same: an empty list, not an error.
    EXPECT_TRUE(targets(adapters, HarnessID{"plain"}).empty());
    EXPECT_TRUE(targets(adapters, HarnessID{"nobody"}).empty());
    // No interfaces means no targets, hence no audit entries, hence no verdict. This differs from
    // not hooked, which needs an entry that says so.
    EXPECT_EQ(watch(audit(targets({plain}), relay())), std::nullopt);
}

// Installs in two rounds: first without a backups folder, where two of four targets fail, then
// with one. The closing audit shows that both rounds together left everything current.
TEST_F(IntegrationSetupTest, InstallWritesEveryTargetAndReportsEachFailureOnItsOwn) {
    auto failing = extension();
    // Placed first in the list on purpose of order: the targets after it must still be handled. It
    // shares its path with the working extension adapter, which writes that file two places later.
    failing->source.reset();
    const std::vector<std::shared_ptr<HarnessAdapter>> adapters = {failing, hooks(), extension(), plugin()};
    const auto clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1700000000));

    // Without a backups folder, hooks and extensions are still written, but a plugin is refused
    // even though no earlier copy exists.
    const std::vector<Outcome> withoutBackups = install(targets(adapters), relay(), std::nullopt, clock);
    ASSERT_EQ(withoutBackups.size(), 4u);
    EXPECT_EQ(withoutBackups[0].result,
              Outcome::Result(Outcome::Failed{"The extension cannot be generated without its spool."}));
    EXPECT_TRUE(withoutBackups[0].isExtension);
    EXPECT_EQ(withoutBackups[1].result,
              Outcome::Result(Outcome::Installed{path("harness/settings.json"), std::nullopt}));
    EXPECT_TRUE(withoutBackups[2].succeeded());
    EXPECT_EQ(withoutBackups[3].result,
              Outcome::Result(Outcome::Failed{"no backups folder was given, so nothing was written"}));
    EXPECT_TRUE(withoutBackups[3].isPlugin);
    EXPECT_FALSE(fs::exists(path("harness/plugins/glimagents")));

    auto reviewed = hooks();
    reviewed->trust = HookTrustReviewRequired{"Review the hooks."};
    // The plugin succeeds now that a folder is given. It reports no backup because the refused
    // attempt left nothing behind to move away.
    const std::vector<Outcome> again = install(targets({reviewed, plugin()}), relay(), backups(), clock);
    ASSERT_EQ(again.size(), 2u);
    // The same hooks again leave the settings file as it was, with nothing to back up.
    EXPECT_EQ(again[0].result,
              Outcome::Result(Outcome::Installed{path("harness/settings.json"), std::nullopt}));
    // An outcome carries the adapter's trust state next to its result, so a successful install can
    // still show that a review is needed.
    EXPECT_EQ(again[0].trust, HookTrustState(HookTrustReviewRequired{"Review the hooks."}));
    EXPECT_EQ(again[1].result,
              Outcome::Result(Outcome::Installed{path("harness/plugins/glimagents"), std::nullopt}));

    // Uses new adapters, so current can only come from the files on disk. The extension was
    // written in the first round.
    for (const AuditEntry& entry : audit(targets({hooks(), extension(), plugin()}), relay()))
        EXPECT_EQ(entry.status, Status::current) << entry.name;
}

// Unknown and absent are different answers: an adapter without the presence interface gives
// nullopt, while one that lists no existing path gives false.
TEST_F(IntegrationSetupTest, PresenceIsUnknownWithoutTheInterfaceElseAnyPathThatExists) {
    auto adapter = hooks();
    EXPECT_EQ(isHarnessPresent(extension()), std::nullopt);
    adapter->presence = {};
    EXPECT_EQ(isHarnessPresent(adapter), false);
    // The first path does not exist and the second was made by the constructor; one existing path
    // is enough.
    adapter->presence = {url("nowhere"), url("harness")};
    EXPECT_EQ(isHarnessPresent(adapter), true);
    adapter->presence = {url("nowhere")};
    EXPECT_EQ(isHarnessPresent(adapter), false);
}

TEST(IntegrationSetupBackups, TheBackupsFolderIsInTheStateDirectory) {
    Configuration configuration;
    // The expected folder is this path with /backups added; the test creates neither.
    configuration.stateDirectoryPath = "/var/tmp/glim-state";
    EXPECT_EQ(backupsFolder(configuration).path, "/var/tmp/glim-state/backups");
}

}  // namespace
}  // namespace glim::hooks
