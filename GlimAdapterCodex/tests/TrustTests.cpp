/*
 * Checks how CodexTrust compares a hooks file with the trust records in a Codex configuration and
 * words the outcome. Each file-based test builds a temporary Home, writes both files through
 * Home::write, and calls hookTrust with their two paths. What decides the result is the event,
 * group and handler position in each record's key, the record's enabled value, and which file was
 * modified last. Fixture texts contain fixtureHome as a placeholder, which write swaps for the
 * temporary directory so that record keys match the real path of the hooks file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "GlimAdapterCodex/Hooks/CodexTrust.hpp"
#include "GlimAdapterCodex/tests/CodexFixtures.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

using namespace testing;

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, as an empty one matches at
// every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A Codex home whose hooks file came first and whose configuration was written after it.
struct Home {
    glim::testing::TemporaryDirectory directory{"glim-codex-trust"};
    std::string hooks() const { return directory.path("hooks.json"); }
    std::string configuration() const { return directory.path("config.toml"); }

    // Without a configuration text no config.toml is created, which is how the case for a missing
    // file is set up.
    void write(const std::string& hooksText, const std::optional<std::string>& configurationText) {
        directory.write("hooks.json", replaced(hooksText, fixtureHome, directory.path()));
        if (!configurationText) return;
        directory.write("config.toml", replaced(*configurationText, fixtureHome, directory.path()));
        // Two files written back to back can get the same or nearly the same modification time.
        // Moving the hooks file five seconds before the configuration makes the order certain;
        // otherwise a test could land in the "changed after trust" outcome by chance.
        std::filesystem::last_write_time(
            hooks(), std::filesystem::last_write_time(configuration()) - std::chrono::seconds(5));
    }
};

// Two events with one group and one handler each, so the matching record keys end in
// permission_request:0:0 and stop:0:0, and messages speak of 2 hooks.
const std::string relayHook =
    R"({"hooks":{"PermissionRequest":[{"hooks":[{"type":"command","command":"glim hook-relay --spool s"}]}],
"Stop":[{"hooks":[{"type":"command","command":"glim hook-relay --spool s"}]}]}})";

// Builds one record table. The key is event:group:handler, for example stop:0:0, and an empty
// extra leaves out the enabled line altogether.
std::string trusted(const std::string& key, const std::string& extra = "enabled = true") {
    return "[hooks.state.\"" + fixtureHome + "/hooks.json:" + key + "\"]\ntrusted_hash = \"sha256:x\"\n" +
           extra + "\n";
}

TEST(TrustTests, AConfigurationCodexWroteTrustsOnlyTheHooksItNames) {
    Home home;
    home.write(fixtureText("hooks/real/hooks.json"), fixtureText("hooks/real/config-written-by-codex.toml"));
    const hooks::HookTrustState state = CodexTrust::hookTrust(home.hooks(), home.configuration());
    ASSERT_TRUE(std::holds_alternative<hooks::HookTrustReviewRequired>(state));
    // Both sides are cut to 120 characters, so only a prefix is compared: the whole list of eight
    // events, which takes 117 characters with its closing space, and the first letters of the next
    // sentence.
    EXPECT_EQ(
        hooks::text(state).substr(0, 120),
        std::string("Not trusted: PostCompact, PreCompact, SessionEnd, SessionStart, Stop, SubagentStart, "
                    "SubagentStop, UserPromptSubmit. Open Settings")
            .substr(0, 120));
    // This parses the raw fixture text, which did not pass through Home::write, so the key looked
    // up below still starts with fixtureHome. Three records fit the eight names above, since the
    // same hooks file yields eleven when nothing is trusted.
    const auto records = CodexTrust::trustRecords(fixtureText("hooks/real/config-written-by-codex.toml"));
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at(fixtureHome + "/hooks.json:permission_request:0:0").enabled, true);
}

TEST(TrustTests, States) {
    struct Case {
        std::string name;
        std::string hooks;
        std::optional<std::string> configuration;
        std::string text;  // the start of the sentence
    };
    const std::string closing = "Open Settings → Hooks in the Codex app";
    // The rows also fix which finding wins. A disabled hook is reported before a missing hash, and
    // enabled counts as true when absent but as false when it is a quoted "true". A record ends at
    // the next table header, so enabled = false under [features] leaves the stop record alone.
    const std::vector<Case> cases = {
        {"no hooks object", "{}", std::nullopt, "Install Codex hooks first, then review them with /hooks."},
        {"other tools only", R"({"hooks":{"Stop":[{"hooks":[{"command":"other"}]}]}})", std::nullopt,
         "No Glim hook handlers were found in "},
        {"relay under an unknown event", R"({"hooks":{"Later":[{"hooks":[{"command":"x hook-relay y"}]}]}})",
         std::nullopt, "No Glim hook handlers were found in "},
        {"no configuration", relayHook, std::nullopt, "Codex is waiting for your review. " + closing},
        {"all trusted", relayHook, trusted("permission_request:0:0") + trusted("stop:0:0"),
         "Codex has trust records for all 2 Glim hooks."},
        {"an empty hash counts", relayHook,
         trusted("permission_request:0:0") + "[hooks.state.\"" + fixtureHome +
             "/hooks.json:stop:0:0\"]\ntrusted_hash = \"\"\n",
         "Codex has trust records for all 2 Glim hooks."},
        {"one missing", relayHook, trusted("permission_request:0:0"), "Not trusted: Stop. " + closing},
        {"a quoted true disables", relayHook,
         trusted("permission_request:0:0", "enabled = \"true\"") + trusted("stop:0:0"),
         "Disabled Glim hooks: PermissionRequest. Enable the hooks you want to use. " + closing},
        {"disabled wins over untrusted", relayHook,
         "[hooks.state.\"" + fixtureHome + "/hooks.json:stop:0:0\"]\nenabled = false\n" +
             trusted("permission_request:0:0"),
         "Disabled Glim hooks: Stop."},
        {"a later table's enabled is not the entry's", relayHook,
         trusted("permission_request:0:0") + trusted("stop:0:0", "") + "[features]\nenabled = false\n",
         "Codex has trust records for all 2 Glim hooks."},
        {"an unquoted key is ignored", relayHook,
         "[hooks.state." + fixtureHome + "/hooks.json:stop:0:0]\ntrusted_hash = \"a\"\n" +
             trusted("permission_request:0:0"),
         "Not trusted: Stop."},
        {"single quotes", relayHook,
         "[hooks.state.'" + fixtureHome + "/hooks.json:stop:0:0']\ntrusted_hash = 'a'\n" +
             trusted("permission_request:0:0"),
         "Codex has trust records for all 2 Glim hooks."},
        {"CRLF and padding", relayHook,
         "  [hooks.state.\"" + fixtureHome + "/hooks.json:stop:0:0\"]  \r\n\ttrusted_hash = \"a\"\r\n" +
             trusted("permission_request:0:0"),
         "Codex has trust records for all 2 Glim hooks."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Home home;
        home.write(test.hooks, test.configuration);
        const std::string text = hooks::text(CodexTrust::hookTrust(home.hooks(), home.configuration()));
        // Only the start is compared, because some sentences go on with a path or advice; the full
        // text is printed on failure.
        EXPECT_EQ(text.substr(0, test.text.size()), test.text) << text;
    }
}

TEST(TrustTests, HooksEditedAfterTrustNeedAnotherReview) {
    Home home;
    home.write(relayHook, trusted("permission_request:0:0") + trusted("stop:0:0"));
    // Reverses the order that write set up: the hooks file is now five seconds newer than the
    // configuration, although both handlers have records.
    std::filesystem::last_write_time(
        home.hooks(), std::filesystem::last_write_time(home.configuration()) + std::chrono::seconds(5));
    EXPECT_EQ(hooks::text(CodexTrust::hookTrust(home.hooks(), home.configuration())).substr(0, 40),
              "The hook definitions changed after trust");
}

// An installer writes hooks.json after config.toml exists; Codex then counts every handler as
// "new or changed" and lists each as new until it is reviewed.
TEST(TrustTests, AFirstInstallIsNotTrustedYetRatherThanChanged) {
    Home home;
    // The only record has the key part other.json:stop:0:0, which fits no handler. The hooks file
    // is newer here too, so what separates this from the "changed" outcome is that no current hook
    // has a record.
    home.write(fixtureText("hooks/real/hooks.json"),
               "model = \"gpt-test\"\n" + trusted("other.json:stop:0:0"));
    std::filesystem::last_write_time(
        home.hooks(), std::filesystem::last_write_time(home.configuration()) + std::chrono::seconds(5));
    const hooks::HookTrustState state = CodexTrust::hookTrust(home.hooks(), home.configuration());
    ASSERT_TRUE(std::holds_alternative<hooks::HookTrustReviewRequired>(state));
    EXPECT_EQ(
        hooks::text(state),
        "Not trusted yet: PermissionRequest, PostCompact, PostToolUse, PreCompact, PreToolUse, SessionEnd, "
        "SessionStart, Stop, SubagentStart, SubagentStop, UserPromptSubmit. Open Settings → Hooks in the "
        "Codex app or type /hooks in the Codex "
        "terminal session. Review and trust the Glimagents hooks, then start a fresh session.");
}

TEST(TrustTests, KeysCountEveryGroupAndHandler) {
    Home home;
    // Group 0 belongs to another tool but still takes up an index, so the two relay handlers are
    // 1:0 and 1:1. Counting only Glim's groups would look for 0:0 and 0:1 and find no record.
    home.write(R"({"hooks":{"PreToolUse":[{"hooks":[{"command":"other"}]},
        {"hooks":[{"command":"a hook-relay b"},{"command":"c hook-relay d"}]}]}})",
               trusted("pre_tool_use:1:0") + trusted("pre_tool_use:1:1"));
    EXPECT_EQ(hooks::text(CodexTrust::hookTrust(home.hooks(), home.configuration())),
              "Codex has trust records for all 2 Glim hooks.");
}

// An empty quoted value is a value, while an unquoted, absent or unclosed one is none. The "an
// empty hash counts" case above depends on that difference.
TEST(TrustTests, QuotedValues) {
    EXPECT_EQ(CodexTrust::quotedValue("trusted_hash = \"abc\""), "abc");
    EXPECT_EQ(CodexTrust::quotedValue("trusted_hash = ''"), "");
    EXPECT_EQ(CodexTrust::quotedValue("trusted_hash = abc"), std::nullopt);
    EXPECT_EQ(CodexTrust::quotedValue("trusted_hash ="), std::nullopt);
    EXPECT_EQ(CodexTrust::quotedValue("trusted_hash = \"a"), std::nullopt);
}

}  // namespace
}  // namespace glim::codex
