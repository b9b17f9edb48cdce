/*
 * Checks where the program puts its configuration file and state directory for given environment
 * variables, and whether the home made that choice. The fixture makes a temporary home first and
 * points the environment at it, so each test starts from known defaults. The two larger tests are
 * tables: every row sets its variables in an environment object of its own, then compares the
 * functions' answers with the row's expectations. The remaining tests cover URL escaping, an
 * adapter's own HOME, and defaults that are worked out anew at each call.
 */
#include "GlimCore/Configuration/ConfigurationLocations.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Turns a plain path into the URL value the functions under test return, so a comparison is
// between parsed URLs. The path must be one that fileURL accepts, as both results are dereferenced
// unchecked.
sys::Url location(const std::string& path) {
    return *sys::parseUrl(*sys::fileURL(path));
}

// "{home}", "{tmp}" and "{cwd}" in a case's texts stand for the test's directories.
std::string expand(std::string text, const std::map<std::string, std::string>& places) {
    // Each name is replaced wherever it occurs. The next search starts behind the inserted value,
    // so a value that held its own name would not be expanded again and the loop ends.
    for (const auto& [name, value] : places) {
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

class ConfigurationLocations : public ::testing::Test {
protected:
    // The folder is made before the environment is pointed at it. Rows that set no variable also
    // rely on this step leaving no program or XDG variable that would choose another place.
    void SetUp() override {
        std::filesystem::create_directory(home);
        environment.isolateHome(home);
    }

    // The order of these members matters: home is computed from directory, so directory must be
    // declared, and thus constructed, before it.
    TemporaryDirectory directory{"glim-locations"};
    // The space is deliberate: it becomes %20 in a file URL, so a missing escape or unescape shows
    // up in the comparisons.
    const std::string home = directory.path("home dir");
    ScopedEnvironment environment;
};

TEST_F(ConfigurationLocations, FileAndStateDirectoryFollowTheVariables) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        // The expected texts may hold placeholders. The standard and local pairs differ only where
        // the directory name comes from the edition, as in glimagents against glimagents-local.
        std::string standardFile, localFile, standardState, localState;
    };
    // The rows show the precedence: the program's own variable, then an absolute XDG root, then
    // the home. With GLIMAGENTS_STATE_DIR={tmp}/s and XDG_STATE_HOME={tmp}/t both editions get
    // {tmp}/s, while the XDG root alone gives {tmp}/t/glimagents and {tmp}/t/glimagents-local. A
    // relative value is resolved from the current directory for a program variable but dropped for
    // an XDG root.
    const Case cases[] = {
        {"no variables",
         {},
         "{home}/.config/glimagents/config.json",
         "{home}/.config/glimagents-local/config.json",
         "{home}/.local/state/glimagents",
         "{home}/.local/state/glimagents-local"},
        {"config file with a tilde, for both editions",
         {{"GLIMAGENTS_CONFIG", "~/x.json"}},
         "{home}/x.json",
         "{home}/x.json",
         "{home}/.local/state/glimagents",
         "{home}/.local/state/glimagents-local"},
        {"empty variables count as unset",
         {{"GLIMAGENTS_CONFIG", ""},
          {"XDG_CONFIG_HOME", ""},
          {"GLIMAGENTS_STATE_DIR", ""},
          {"XDG_STATE_HOME", ""}},
         "{home}/.config/glimagents/config.json",
         "{home}/.config/glimagents-local/config.json",
         "{home}/.local/state/glimagents",
         "{home}/.local/state/glimagents-local"},
        {"XDG roots",
         {{"XDG_CONFIG_HOME", "{tmp}/c"}, {"XDG_STATE_HOME", "{tmp}/t"}},
         "{tmp}/c/glimagents/config.json",
         "{tmp}/c/glimagents-local/config.json",
         "{tmp}/t/glimagents",
         "{tmp}/t/glimagents-local"},
        {"XDG roots with a trailing slash and a tilde",
         {{"XDG_CONFIG_HOME", "{tmp}/c/"}, {"XDG_STATE_HOME", "~/t"}},
         "{tmp}/c/glimagents/config.json",
         "{tmp}/c/glimagents-local/config.json",
         "{home}/t/glimagents",
         "{home}/t/glimagents-local"},
        {"relative XDG roots are ignored",
         {{"XDG_CONFIG_HOME", "c"}, {"XDG_STATE_HOME", "./t"}},
         "{home}/.config/glimagents/config.json",
         "{home}/.config/glimagents-local/config.json",
         "{home}/.local/state/glimagents",
         "{home}/.local/state/glimagents-local"},
        {"program variables win over XDG and ignore the edition",
         {{"GLIMAGENTS_CONFIG", "{tmp}/my.json"},
          {"XDG_CONFIG_HOME", "{tmp}/c"},
          {"GLIMAGENTS_STATE_DIR", "{tmp}/s"},
          {"XDG_STATE_HOME", "{tmp}/t"}},
         "{tmp}/my.json",
         "{tmp}/my.json",
         "{tmp}/s",
         "{tmp}/s"},
        {"relative program variables are taken from the current directory",
         {{"GLIMAGENTS_CONFIG", "conf/x.json"}, {"GLIMAGENTS_STATE_DIR", "state"}},
         "{cwd}/conf/x.json",
         "{cwd}/conf/x.json",
         "{cwd}/state",
         "{cwd}/state"},
        {"only a leading tilde is expanded",
         {{"GLIMAGENTS_CONFIG", "{tmp}/~/$HOME.json"}, {"GLIMAGENTS_STATE_DIR", "$HOME/s"}},
         "{tmp}/~/$HOME.json",
         "{tmp}/~/$HOME.json",
         "{cwd}/$HOME/s",
         "{cwd}/$HOME/s"},
        {"a relative HOME counts as unset: the account's home",
         {{"HOME", "relative-home"}},
         "{account}/.config/glimagents/config.json",
         "{account}/.config/glimagents-local/config.json",
         "{account}/.local/state/glimagents",
         "{account}/.local/state/glimagents-local"},
    };
    // The row with a relative HOME falls back to this directory and not to the fixture's home. The
    // assertion must come before the map below, which dereferences the value.
    const std::optional<std::string> account = sys::accountHomeDirectory();
    ASSERT_TRUE(account && account->starts_with('/')) << "this account has a home in the password database";
    const std::map<std::string, std::string> places = {{"{home}", home},
                                                       {"{tmp}", directory.path()},
                                                       {"{cwd}", std::filesystem::current_path().string()},
                                                       {"{account}", *account}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that it lives for one row. Later rows expect defaults again,
        // which a variable left over from an earlier row would spoil.
        ScopedEnvironment variables;
        // Only the placeholders are replaced here. A tilde or $HOME reaches the functions as
        // written, since how they treat it is what the rows test.
        for (const auto& [name, value] : c.variables) variables.set(name, expand(value, places));
        EXPECT_EQ(configurationFileURL(AppEdition::standard), location(expand(c.standardFile, places)));
        EXPECT_EQ(configurationFileURL(AppEdition::local), location(expand(c.localFile, places)));
        EXPECT_EQ(stateDirectoryURL(AppEdition::standard), location(expand(c.standardState, places)));
        EXPECT_EQ(stateDirectoryURL(AppEdition::local), location(expand(c.localState, places)));
    }
}

// Which defaults the home made decides which writers refuse without one: a variable's absolute
// choice is kept, while one the home expands or the XDG rules ignore is the home's.
TEST_F(ConfigurationLocations, TheHomeMakesEachDefaultThatNoVariableChoosesOutsideIt) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        // True when the location depends on the home directory, false when a variable settled it
        // without the home.
        bool fileFromHome, stateFromHome;
    };
    // The file and the state directory are judged separately: with only
    // GLIMAGENTS_STATE_DIR=~root/s the file still comes from the home, but the state directory
    // does not. A bare ~ counts as the home, and ~/s in the program's variable wins over an
    // absolute XDG root, so that row stays true.
    const Case cases[] = {
        {"no variables", {}, true, true},
        {"empty variables count as unset", {{"GLIMAGENTS_CONFIG", ""}, {"XDG_STATE_HOME", ""}}, true, true},
        {"own variables, absolute",
         {{"GLIMAGENTS_CONFIG", "/srv/c.json"}, {"GLIMAGENTS_STATE_DIR", "/srv/s"}},
         false,
         false},
        {"own variables, relative: the current directory's",
         {{"GLIMAGENTS_CONFIG", "c.json"}, {"GLIMAGENTS_STATE_DIR", "s"}},
         false,
         false},
        {"own variables with a tilde",
         {{"GLIMAGENTS_CONFIG", "~/c.json"}, {"GLIMAGENTS_STATE_DIR", "~"}},
         true,
         true},
        {"another user's tilde is not this home", {{"GLIMAGENTS_STATE_DIR", "~root/s"}}, true, false},
        {"XDG roots, absolute", {{"XDG_CONFIG_HOME", "/srv/c"}, {"XDG_STATE_HOME", "/srv/t"}}, false, false},
        {"XDG roots with a tilde", {{"XDG_CONFIG_HOME", "~/c"}, {"XDG_STATE_HOME", "~/t"}}, true, true},
        {"relative XDG roots are ignored", {{"XDG_CONFIG_HOME", "c"}, {"XDG_STATE_HOME", "./t"}}, true, true},
        {"own variable before an XDG root",
         {{"GLIMAGENTS_STATE_DIR", "~/s"}, {"XDG_STATE_HOME", "/srv/t"}},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment variables;
        for (const auto& [name, value] : c.variables) variables.set(name, value);
        EXPECT_EQ(configurationFileFromHome(), c.fileFromHome);
        EXPECT_EQ(stateDirectoryFromHome(), c.stateFromHome);
        // With a home known nothing refuses, wherever the file lies.
        EXPECT_EQ(
            configurationFolderWithoutHome(sys::parentDirectory(filePath(defaultConfigurationFileURL()))),
            std::nullopt);
    }
}

TEST_F(ConfigurationLocations, LocationsAreFileURLsWithTheirPathEscaped) {
    // This compares the URL's text, and the next line looks for the escape itself, so the check
    // would not pass if fileURL and the function both left the space bare.
    EXPECT_EQ(homeDirectoryURL().text(), *sys::fileURL(home));
    EXPECT_NE(homeDirectoryURL().text().find("home%20dir"), std::string::npos);
    EXPECT_EQ(sys::pathFromFileURL(stateDirectoryURL(AppEdition::standard).text()),
              home + "/.local/state/glimagents");
}

// Codex's, Antigravity's and the editor bridge's folders come from the environment their adapter was
// given, by the same rule as the program's own.
TEST_F(ConfigurationLocations, AnAdaptersHomeIsItsAbsoluteHomeElseTheProgramsOwn) {
    // Each pair is the environment handed to the adapter and the home expected from it. Only an
    // absolute HOME is taken; a relative, empty or absent one gives the fixture's home.
    const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
        {{{"HOME", directory.path("given")}}, directory.path("given")},
        {{{"HOME", "relhome"}}, home},
        {{{"HOME", ""}}, home},
        {{}, home},
    };
    for (const auto& [environment, expected] : cases) {
        // at() throws for a missing key, so the empty map is tested first.
        SCOPED_TRACE(environment.empty() ? "no HOME" : environment.at("HOME"));
        EXPECT_EQ(homeDirectoryPath(environment), expected);
    }
}

TEST_F(ConfigurationLocations, DefaultsFollowTheCurrentEditionAndTheEnvironmentOfEachCall) {
    for (AppEdition edition : allAppEditions) {
        SCOPED_TRACE(toString(edition));
        ScopedAppEditionOverride current(edition);
        EXPECT_EQ(defaultConfigurationFileURL(), configurationFileURL(edition));
        EXPECT_EQ(defaultStateDirectory(), stateDirectoryURL(edition));
        // Set after the first comparisons, within the same edition, so a default remembered from
        // the earlier call would fail the check below. The edition's directory name is still
        // appended to the new root.
        ScopedEnvironment moved;
        moved.set("XDG_STATE_HOME", directory.path("later"));
        EXPECT_EQ(defaultStateDirectory(),
                  location(directory.path("later") + "/" + std::string(directoryName(edition))));
    }
}

}  // namespace
}  // namespace glim
