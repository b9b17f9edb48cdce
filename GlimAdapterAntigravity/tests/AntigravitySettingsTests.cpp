/*
 * Checks how AntigravitySettings::read turns the string map stored under the "antigravity" key
 * into typed settings. The first part reads an empty map and pins the defaults; the second runs a
 * table whose cases pair raw strings with a check of the resulting fields. Expected paths are
 * built from homeDirectoryPath(), so they follow the home directory of whoever runs the tests.
 */
#include <gtest/gtest.h>

#include "GlimAdapterAntigravity/Adapter/AntigravitySettings.hpp"
#include "GlimCore/Files/FileLocation.hpp"

namespace glim::agy {
namespace {

// The key is present even when the map is empty, so the defaults below are those for missing
// entries, not for a missing adapter section.
Configuration withSettings(std::map<std::string, std::string> settings) {
    Configuration configuration;
    configuration.adapterSettings["antigravity"] = std::move(settings);
    return configuration;
}

TEST(AntigravitySettings, BlankAndUnreadableValuesTakeTheirDefaults) {
    const std::string home = homeDirectoryPath();
    const AntigravitySettings defaults = AntigravitySettings::read(withSettings({}));
    EXPECT_EQ(defaults.dataRoots,
              (std::vector<std::string>{home + "/.gemini/antigravity", home + "/.gemini/antigravity-cli",
                                        home + "/.gemini/antigravity-ide"}));
    EXPECT_EQ(defaults.pluginDirectory, home + "/.gemini/config/plugins/glimagents");
    EXPECT_EQ(defaults.harnessConfiguration, home + "/.gemini/config/config.json");
    // Only the ending is compared, so the test does not depend on the folder in front of it; the
    // streamed value shows the whole path on failure.
    EXPECT_TRUE(defaults.spoolPath.ends_with("/events/antigravity.jsonl")) << defaults.spoolPath;
    EXPECT_TRUE(defaults.socketPath.ends_with("/antigravity.sock")) << defaults.socketPath;
    EXPECT_EQ(defaults.pollSeconds, 5);
    // Held in seconds although the setting is given in minutes: 120 minutes make 7200. The replay
    // window is given in hours, so 43200 stands for 12.
    EXPECT_EQ(defaults.activeWindowSeconds, 7200);
    EXPECT_EQ(defaults.usagePollSeconds, 300);
    EXPECT_EQ(defaults.replayWindowSeconds, 43200);
    EXPECT_FALSE(defaults.approvalsOn);
    EXPECT_EQ(defaults.agyOverride, std::nullopt);

    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        // A plain function pointer is enough while the lambdas below capture nothing; one with a
        // capture would not convert, which is why they call homeDirectoryPath() again.
        void (*check)(const AntigravitySettings&);
    };
    const std::vector<Case> cases = {
        {"data roots drop blank pieces and expand the tilde",
         {{"dataRoots", " ~/a ,, ,\t/b/c\t,"}},
         [](const AntigravitySettings& s) {
             // Splitting at the commas gives five pieces, three of them empty or blank, so two
             // paths remain after trimming.
             EXPECT_EQ(s.dataRoots, (std::vector<std::string>{homeDirectoryPath() + "/a", "/b/c"}));
         }},
        {"only commas and blanks give the defaults",
         {{"dataRoots", " , ,\t"}},
         [](const AntigravitySettings& s) {
             EXPECT_EQ(s.dataRoots, AntigravitySettings::defaultDataRoots());
         }},
        {"poll of 0.2 is raised to 1",
         {{"pollSeconds", "0.2"}},
         [](const AntigravitySettings& s) { EXPECT_EQ(s.pollSeconds, 1); }},
        {"poll that is no number",
         {{"pollSeconds", "fast"}},
         [](const AntigravitySettings& s) { EXPECT_EQ(s.pollSeconds, 5); }},
        {"poll with a space is no number",
         {{"pollSeconds", " 7"}},
         [](const AntigravitySettings& s) { EXPECT_EQ(s.pollSeconds, 5); }},
        {"active window of 0 minutes is one minute",
         {{"activeWindowMinutes", "0"}},
         [](const AntigravitySettings& s) { EXPECT_EQ(s.activeWindowSeconds, 60); }},
        {"usage poll of 10 is raised to 30",
         {{"usagePollSeconds", "10"}},
         [](const AntigravitySettings& s) { EXPECT_EQ(s.usagePollSeconds, 30); }},
        {"replay window of 0 hours",
         {{"replayWindowHours", "0"}},
         [](const AntigravitySettings& s) { EXPECT_EQ(s.replayWindowSeconds, 0); }},
        {"approvals on with spaces",
         {{"approvals", " \ton  "}},
         [](const AntigravitySettings& s) { EXPECT_TRUE(s.approvalsOn); }},
        {"approvals capitalised",
         {{"approvals", "On"}},
         [](const AntigravitySettings& s) { EXPECT_FALSE(s.approvalsOn); }},
        {"approvals with a line break",
         {{"approvals", "on\n"}},
         [](const AntigravitySettings& s) { EXPECT_FALSE(s.approvalsOn); }},
        {"paths are trimmed of spaces and expanded",
         {{"pluginPath", "  ~/p  "}, {"configPath", "\t"}},
         [](const AntigravitySettings& s) {
             EXPECT_EQ(s.pluginDirectory, homeDirectoryPath() + "/p");
             // A lone tab is blank once trimmed, so the default path applies instead of an empty
             // one.
             EXPECT_EQ(s.harnessConfiguration, homeDirectoryPath() + "/.gemini/config/config.json");
         }},
        {"the agy path goes to the lookup unchanged",
         {{"agyPath", " ~/bin/agy"}},
         [](const AntigravitySettings& s) { EXPECT_EQ(s.agyOverride, " ~/bin/agy"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(AntigravitySettings::read(withSettings(c.settings)));
    }
}

}  // namespace
}  // namespace glim::agy
