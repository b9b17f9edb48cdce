/*
 * Checks how the configuration, the environment variables and the settings.json of the agent
 * folder combine into one PiSettings, and how PiAdapter acts on a disabled decision channel and on
 * the extension path. A Fixture turns a temporary folder into the home folder; tests adjust its
 * configuration or write settings, call read and compare the resolved paths and numbers. Variables
 * go in as an argument of read, so a test sets them without touching the process environment.
 */
#include <gtest/gtest.h>

#include <string>

#include "GlimAdapterPi/Adapter/PiAdapter.hpp"
#include "GlimAdapterPi/Adapter/PiSettings.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Members are destroyed in reverse order, so the environment object goes before the folder that
// its home points to.
struct Fixture {
    TemporaryDirectory home{"glim-pi-settings"};
    ScopedEnvironment environment;
    Configuration configuration;

    Fixture() {
        // Must happen before the first read, because the expected paths for a tilde and for
        // .pi/agent lie under this folder.
        environment.isolateHome(home.path());
        configuration.stateDirectoryPath = home.path("state");
    }
    // Resolves afresh on each call, which lets a test change the configuration between two reads.
    PiSettings read(const PiSettings::Environment& variables = {}) const {
        return PiSettings::read(configuration, variables);
    }
};

TEST(PiSettings, DefaultsWithoutSettingsOrVariables) {
    Fixture fixture;
    const PiSettings settings = fixture.read();
    // Two bases supply the defaults: spool, socket and recovery come from the state folder, while
    // sessions, model store and extension come from the agent folder.
    const std::string agent = fixture.home.path(".pi/agent");
    EXPECT_EQ(settings.spoolPath, fixture.home.path("state/events/pi.jsonl"));
    EXPECT_EQ(settings.socketPath, fixture.home.path("state/pi.sock"));
    EXPECT_EQ(settings.sessionsRoot, agent + "/sessions");
    EXPECT_EQ(settings.modelStorePath, agent + "/models-store.json");
    EXPECT_EQ(settings.extensionPath, agent + "/extensions/glim.ts");
    // The setting is given in hours and kept in seconds: 12 * 3600 = 43200.
    EXPECT_EQ(settings.replayWindowSeconds, 43200);
    EXPECT_EQ(settings.gateTimeoutSeconds, 600);
    EXPECT_FALSE(settings.executableOverride);
    EXPECT_EQ(PiSettings::recoveryDirectory(fixture.configuration), fixture.home.path("state/recovery/pi"));
}

TEST(PiSettings, NumbersThatAreNotUsableTakeTheirDefaults) {
    const struct {
        std::string text;
        double replaySeconds;
        double gateSeconds;
    } cases[] = {
        {"0.5", 1800, 0.5}, {"half", 43200, 600},         {"nan", 43200, 600}, {"inf", 43200, 600},
        {"-1", 43200, 600}, {" 2", 43200, 600},           {"2 ", 43200, 600},  {"", 43200, 600},
        {"0", 0, 0},        {"100000", 360000000, 86400},
    };
    for (const auto& row : cases) {
        Fixture fixture;
        fixture.configuration.adapterSettings["pi"] = {{"replayWindowHours", row.text},
                                                       {"gateTimeoutSeconds", row.text}};
        const PiSettings settings = fixture.read();
        // The quotes around the text make the rows with a space or with nothing readable in a
        // failure message.
        EXPECT_EQ(settings.replayWindowSeconds, row.replaySeconds) << '"' << row.text << '"';
        EXPECT_EQ(settings.gateTimeoutSeconds, row.gateSeconds) << '"' << row.text << '"';
    }
}

TEST(PiSettings, SessionsFolderPrecedence) {
    Fixture fixture;
    std::filesystem::create_directories(fixture.home.path(".pi/agent"));
    fixture.home.write(".pi/agent/settings.json", R"({"sessionDir":"~/pi-own"})");
    EXPECT_EQ(fixture.read().sessionsRoot, fixture.home.path("pi-own"));
    EXPECT_EQ(fixture.read({{"PI_CODING_AGENT_SESSION_DIR", "~/from-variable"}}).sessionsRoot,
              fixture.home.path("from-variable"));
    // An empty configured path counts as not set, so the variable still decides.
    fixture.configuration.adapterSettings["pi"] = {{"sessionsPath", ""}};
    EXPECT_EQ(fixture.read({{"PI_CODING_AGENT_SESSION_DIR", "~/from-variable"}}).sessionsRoot,
              fixture.home.path("from-variable"));
    fixture.configuration.adapterSettings["pi"] = {{"sessionsPath", "~/configured"}};
    EXPECT_EQ(fixture.read({{"PI_CODING_AGENT_SESSION_DIR", "~/from-variable"}}).sessionsRoot,
              fixture.home.path("configured"));
}

TEST(PiSettings, PiSettingsFileThatIsNotAnObjectCountsAsEmpty) {
    // Covers a wrong top-level type, unparsable text, a value of the wrong type and an empty
    // value; each ends at the default folder without an exception.
    for (const std::string text : {"[]", "not json", R"({"sessionDir":7})", R"({"sessionDir":""})"}) {
        Fixture fixture;
        std::filesystem::create_directories(fixture.home.path(".pi/agent"));
        fixture.home.write(".pi/agent/settings.json", text);
        EXPECT_EQ(fixture.read().sessionsRoot, fixture.home.path(".pi/agent/sessions")) << text;
    }
}

// Sessions, model store, extension and models.json all derive from the agent folder, so one
// variable relocates them together.
TEST(PiSettings, AgentFolderFromTheVariableMovesEveryDefault) {
    Fixture fixture;
    const PiSettings settings = fixture.read({{"PI_CODING_AGENT_DIR", "~/elsewhere"}});
    const std::string agent = fixture.home.path("elsewhere");
    EXPECT_EQ(settings.agentDirectory, agent);
    EXPECT_EQ(settings.sessionsRoot, agent + "/sessions");
    EXPECT_EQ(settings.modelStorePath, agent + "/models-store.json");
    EXPECT_EQ(settings.extensionPath, agent + "/extensions/glim.ts");
    EXPECT_EQ(settings.modelsPath(), agent + "/models.json");
}

TEST(PiSettings, ConfiguredPathsAreTildeExpandedAndTheExecutableKeptAsGiven) {
    Fixture fixture;
    fixture.configuration.adapterSettings["pi"] = {{"spoolPath", "~/s.jsonl"},
                                                   {"socketPath", "~/run/p.sock"},
                                                   {"extensionsPath", "~/ext/mine.ts"},
                                                   {"modelStorePath", "~/store.json"},
                                                   {"piExecutable", "~/bin/pi"}};
    const PiSettings settings = fixture.read();
    EXPECT_EQ(settings.spoolPath, fixture.home.path("s.jsonl"));
    EXPECT_EQ(settings.socketPath, fixture.home.path("run/p.sock"));
    EXPECT_EQ(settings.extensionPath, fixture.home.path("ext/mine.ts"));
    EXPECT_EQ(settings.modelStorePath, fixture.home.path("store.json"));
    // The tilde survives here, unlike in the four paths above.
    EXPECT_EQ(settings.executableOverride, "~/bin/pi");
    // The recovery folder follows the socket: run/p.sock gives run/recovery/pi, although the state
    // folder is still configured.
    EXPECT_EQ(PiSettings::recoveryDirectory(fixture.configuration), fixture.home.path("run/recovery/pi"));
}

// Turning the channel off must show in each place a caller might ask: the capabilities, the
// per-session question, even for a session of this harness, and the source, which then has no
// socket path.
TEST(PiSettings, WithoutTheDecisionChannelNothingIsAnswered) {
    Fixture fixture;
    fixture.configuration.decisionChannelEnabled = false;
    const auto adapter = PiAdapter::make(fixture.configuration, {});
    const AdapterCapabilities capabilities = adapter->capabilities();
    EXPECT_FALSE(capabilities.resolvesApprovals);
    EXPECT_FALSE(capabilities.requestsCompletionHandoffs);
    EXPECT_FALSE(capabilities.resolutionMechanism);
    EXPECT_FALSE(adapter->resolvesRequests(SessionID{HarnessID{"pi"}, "s"}));
    EXPECT_FALSE(adapter->source().socketPath());
}

// The extension path enters the second protected pattern escaped character by character, so
// a path holding "\E" or other metacharacters matches itself and nothing else.
TEST(PiSettings, ProtectedPatternOfTheExtensionMatchesOnlyItsPath) {
    // In dialects that quote with \Q and \E, the \E in this path would end the quotation early and
    // leave the rest active as a pattern.
    const std::string path = R"(/home/a\E.*(b)[c]{2}+?|^$/glim.ts)";
    const std::vector<std::string> patterns = PiAdapter::protectedPatterns(path);
    // Index 0 guards Pi's own settings and extensions, index 1 the given extension path. The
    // assertion keeps the indexing below within bounds.
    ASSERT_EQ(patterns.size(), 2u);
    const sys::Regex own = sys::Regex::compile(patterns[1]);
    EXPECT_EQ(own.search(path).outcome, sys::RegexOutcome::matched);
    // Each near miss differs in one spot: X in place of the backslash here, and cc in place of {2}
    // in the next, which a working repeat count would accept.
    EXPECT_EQ(own.search("/home/aXE.*(b)[c]{2}+?|^$/glim.ts").outcome, sys::RegexOutcome::noMatch);
    EXPECT_EQ(own.search("/home/a\\E.*(b)[c]cc+?|^$/glim.ts").outcome, sys::RegexOutcome::noMatch);
    const sys::Regex settings = sys::Regex::compile(patterns[0]);
    // The last path has no leading slash, so the pattern must also match at the start of the text.
    for (const std::string protectedPath :
         {"/h/.pi/agent/settings.json", "/h/.pi/extensions/x.ts", ".pi/settings.json"})
        EXPECT_EQ(settings.search(protectedPath).outcome, sys::RegexOutcome::matched) << protectedPath;
    // Session logs lie under .pi too and must stay outside the pattern.
    EXPECT_EQ(settings.search("/h/.pi/agent/sessions/a.jsonl").outcome, sys::RegexOutcome::noMatch);
}

}  // namespace
}  // namespace glim::pi
