/*
 * Checks how the Pi adapter reports whether pi is usable on a machine, both as a yes or no and as
 * the exact sentence that explains it. Each test builds a Machine, a temporary home with its own
 * configuration and environment, alters it step by step and asks again. The answers turn on what
 * is found on disk: an executable, the extension file, the event spool and the session logs.
 * Machine makes a new adapter for every question, so a changed setting, variable or file shows in
 * the next answer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "GlimAdapterPi/Adapter/PiAdapter.hpp"
#include "GlimHookTransport/Setup/ExtensionInstaller.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi {
namespace {

// The home directory is declared first because the constructor body needs its path; members are
// destroyed in reverse order, so it also outlives the scoped environment that was pointed at it.
struct Machine {
    glim::testing::TemporaryDirectory home{"glim-pi-available"};
    glim::testing::ScopedEnvironment scoped;
    Configuration configuration;
    PiAdapter::Environment environment;

    Machine() {
        scoped.isolateHome(home.path());
        configuration.stateDirectoryPath = home.path("state");
        std::filesystem::create_directories(home.path("bin"));
        std::filesystem::create_directories(home.path("empty"));
        // PATH starts at a folder with nothing in it, so a pi on the host cannot be found through
        // it. A test has to point PATH at bin or set piExecutable.
        environment["PATH"] = home.path("empty");
    }
    std::string executable() {
        const std::string path = home.write("bin/pi", "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::shared_ptr<PiAdapter> adapter() const { return PiAdapter::make(configuration, environment); }
    std::string detail() const { return adapter()->availability({}).detail; }
    bool available() const { return adapter()->availability({}).isAvailable; }
    // Text and destination come from one adapter, so the file matches the settings held at this
    // moment. Later configuration changes leave it as written.
    void install() const {
        const auto made = adapter();
        hooks::ExtensionInstaller::install(made->extensionSource(), made->extensionURL());
    }
};

TEST(PiAvailability, DiscoveredExecutable) {
    Machine machine;
    const std::string pi = machine.executable();
    machine.environment["PATH"] = machine.home.path("bin");
    EXPECT_EQ(machine.detail(),
              "pi found, but the glim extension is not installed. Run `glim hooks install pi`.");
    machine.install();
    EXPECT_TRUE(machine.available());
    EXPECT_EQ(machine.detail(),
              "pi at " + pi + "; extension installed; spool " + machine.home.path("state/events/pi.jsonl"));
    // The executable is still there and still found, so the edited file alone turns availability
    // off.
    machine.home.write(".pi/agent/extensions/glim.ts", "// edited by hand\n");
    EXPECT_FALSE(machine.available());
    EXPECT_EQ(machine.detail(),
              "pi found, but the glim extension needs repair. Run `glim hooks install pi`.");
}

TEST(PiAvailability, AGateTimeoutChangeMakesTheInstalledExtensionOutdated) {
    Machine machine;
    machine.configuration.adapterSettings["pi"] = {{"piExecutable", machine.executable()}};
    machine.install();
    EXPECT_TRUE(machine.available());
    EXPECT_EQ(machine.detail(), "pi at " + machine.home.path("bin/pi") +
                                    " (piExecutable override); extension installed; spool " +
                                    machine.home.path("state/events/pi.jsonl"));
    // Only the setting changes, not the installed file, so the verdict has to depend on what the
    // adapter would generate now as well as on what is on disk.
    machine.configuration.adapterSettings["pi"]["gateTimeoutSeconds"] = "30";
    EXPECT_EQ(machine.detail(),
              "pi found, but the glim extension needs repair. Run `glim hooks install pi`.");
    machine.install();
    EXPECT_TRUE(machine.available());
    // The first install found no file to keep and the second replaced one, so two installs leave
    // exactly one backup.
    std::size_t backups = 0;
    for (const auto& entry : std::filesystem::directory_iterator(machine.home.path(".pi/agent/extensions")))
        backups += entry.path().filename().string().starts_with("glim.ts.backup-") ? 1 : 0;
    EXPECT_EQ(backups, 1u);
}

// An extension written before its gate carried the secrets rule is outdated and is replaced.
TEST(PiAvailability, AnExtensionWithoutTheSecretsRuleIsOutdated) {
    Machine machine;
    machine.configuration.adapterSettings["pi"] = {{"piExecutable", machine.executable()}};
    std::string older = machine.adapter()->extensionSource();
    const std::size_t rule = older.find("const SECRETS_TEXTS = ");
    ASSERT_NE(rule, std::string::npos);
    // Removes the whole line with its newline: with the rule at 100 and the newline at 180, 81
    // characters go. The assertion before it matters because erasing from npos would throw.
    older.erase(rule, older.find('\n', rule) + 1 - rule);
    std::filesystem::create_directories(machine.home.path(".pi/agent/extensions"));
    machine.home.write(".pi/agent/extensions/glim.ts", older);
    EXPECT_EQ(machine.detail(),
              "pi found, but the glim extension needs repair. Run `glim hooks install pi`.");
    machine.install();
    EXPECT_TRUE(machine.available());
}

// Walks down the fallbacks with no executable at any point: a spool alone is enough to be
// available, while session logs alone change the sentence but not the verdict.
TEST(PiAvailability, WithoutAnExecutable) {
    Machine machine;
    const std::string spool = machine.home.path("state/events/pi.jsonl");
    machine.configuration.adapterSettings["pi"] = {{"piExecutable", machine.home.path("bin/missing")}};
    EXPECT_EQ(machine.detail(), "piExecutable override points at " + machine.home.path("bin/missing") +
                                    ", but nothing executable is there; no spool at " + spool);
    std::filesystem::create_directories(machine.home.path("state/events"));
    // An empty spool counts as present; the test writes no event into it.
    machine.home.write("state/events/pi.jsonl", "");
    EXPECT_TRUE(machine.available());
    EXPECT_EQ(machine.detail(), "extension spool present; piExecutable override points at " +
                                    machine.home.path("bin/missing") + ", but nothing executable is there");
    // Dropping the override switches the adapter back to searching, so the sentence no longer
    // names the missing path.
    machine.configuration.adapterSettings["pi"].clear();
    EXPECT_EQ(machine.detail(),
              "extension spool present — events arrive even though no pi executable is findable from here");
    std::filesystem::remove(spool);
    EXPECT_EQ(
        machine.detail(),
        "no pi executable found (searched PATH and known install directories) and no spool at " + spool);
    std::filesystem::create_directories(machine.home.path(".pi/agent/sessions"));
    EXPECT_FALSE(machine.available());
    EXPECT_EQ(machine.detail(),
              "pi has session logs at " + machine.home.path(".pi/agent/sessions") +
                  " but its executable was not found (searched PATH and known install directories) "
                  "and there is no spool. Run `glim hooks install pi`, or set "
                  "adapterSettings.pi.piExecutable.");
}

TEST(PiAvailability, PresencePathsAreInTheAgentFolder) {
    Machine machine;
    // The variable moves all three paths away from the default .pi/agent folder. None of them is
    // created here, so they are listed whether or not they exist, and the comparison also fixes
    // their order.
    machine.environment["PI_CODING_AGENT_DIR"] = machine.home.path("agent");
    std::vector<std::string> paths;
    for (const sys::Url& url : machine.adapter()->presencePaths()) paths.push_back(url.text());
    const std::vector<std::string> expected = {"file://" + machine.home.path("agent/sessions"),
                                               "file://" + machine.home.path("agent/settings.json"),
                                               "file://" + machine.home.path("agent/auth.json")};
    EXPECT_EQ(paths, expected);
}

}  // namespace
}  // namespace glim::pi
