/*
 * Runs the search for an executable against real files in a temporary directory and checks which
 * place wins. The fixture isolates the home and makes the temporary directory the current one, so
 * tilde and relative paths have known meanings. Each table case clears that directory, arranges
 * its files, then passes the override, extra directories and environment map to the resolver. The
 * expected order is override, PATH, extra directories, PNPM_HOME, then the fixed directories.
 */
#include "GlimCore/Files/ExecutableLocator.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim {
namespace {

using namespace ExecutableLocator;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// A name no system directory holds, so the fixed directories find only what a test puts there.
constexpr const char* tool = "glim-locator-test-tool";

// Both results are dereferenced unchecked, so the path must be one that converts to a file URL and
// parses back. The file itself need not exist.
sys::Url location(const std::string& path) {
    return *sys::parseUrl(*sys::fileURL(path));
}

// Changes the process environment and current directory, so tests using it must not run side by
// side in one process.
class ExecutableLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(home);
        environment.isolateHome(home);
        // The old directory has to be saved before the change below, or TearDown would have
        // nothing to return to.
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(root.path());
    }
    // Runs before the members are destroyed, so the process has already left the temporary
    // directory when its owner is destroyed.
    void TearDown() override { std::filesystem::current_path(previousDirectory); }

    // The file at `relative` below the temporary directory, with its directories and `mode`.
    std::string file(const std::string& relative, mode_t mode = 0755) const {
        const std::string path = root.path(relative);
        // The parents must exist before the write, and the mode is then set by chmod so that the
        // umask cannot alter it.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        root.write(relative, "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
        return path;
    }

    TemporaryDirectory root{"glim-locator"};
    // Built from the member above, so the declaration order of the two matters.
    const std::string home = root.path("home");
    ScopedEnvironment environment;
    std::filesystem::path previousDirectory;
};

// Most cases place the tool in a winning place and in a later one, so that a wrong order gives a
// different location and not just a missing one.
TEST_F(ExecutableLocatorTest, ResolvesInTheDocumentedOrder) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Unset and empty both lead to a search; any other text is final, found or not.
        std::optional<std::string> override;
        std::vector<std::string> extraDirectories;  // below the temporary directory
        // Handed to the resolver as an argument; the process environment is not changed by it.
        std::map<std::string, std::string> environment;
        Resolution expected;
    };
    const std::string r = root.path();
    // Starts with the slash, so it can be appended directly to a directory path.
    const std::string t = std::string("/") + tool;
    // The expected locations are computed while this table is built, before any file exists; the
    // arrange functions run later, one per round.
    const Case cases[] = {
        {"an override with a tilde that exists",
         [this] { file(std::string("home/tools/") + tool); },
         std::string("~/tools/") + tool,
         {},
         {},
         Overridden{location(home + "/tools" + t)}},
        {"a missing override is not searched past",
         [this] { file(std::string("a/") + tool); },
         std::string("~/tools/") + tool,
         {},
         {{"PATH", r + "/a"}},
         OverrideMissing{location(home + "/tools" + t)}},
        {"an override that is not executable is missing",
         [this] { file(std::string("tools/") + tool, 0644); },
         r + "/tools" + t,
         {},
         {},
         OverrideMissing{location(r + "/tools" + t)}},
        {"a relative override is taken from the current directory",
         [this] { file(std::string("tools/") + tool); },
         std::string("tools/") + tool,
         {},
         {},
         Overridden{location(r + "/tools" + t)}},
        {"an empty override searches",
         [this] { file(std::string("a/") + tool); },
         std::string(),
         {},
         {{"PATH", r + "/a"}},
         Discovered{location(r + "/a" + t)}},
        {"empty PATH entries are dropped and the first directory wins",
         [this] {
             // Both directories hold the tool, so the result shows that the first one in PATH
             // order is taken despite the empty entries.
             file(std::string("a/") + tool);
             file(std::string("b/") + tool);
         },
         std::nullopt,
         {},
         {{"PATH", r + "/a::" + r + "/b:"}},
         Discovered{location(r + "/a" + t)}},
        {"a later PATH entry",
         [this] { file(std::string("b/") + tool); },
         std::nullopt,
         {},
         {{"PATH", ":" + r + "/a:" + r + "/b"}},
         Discovered{location(r + "/b" + t)}},
        {"relative PATH entries are skipped",
         [this] {
             // The current directory is the temporary one, so this file would be found if relative
             // entries were followed; the absolute entry after them must win.
             file(std::string("rel/") + tool);
             file(std::string("b/") + tool);
         },
         std::nullopt,
         {},
         {{"PATH", "rel:./rel:" + r + "/b"}},
         Discovered{location(r + "/b" + t)}},
        {"a directory or a plain file of that name is passed over",
         [this] {
             // A directory usually carries execute bits too, so a test of permissions alone would
             // wrongly accept it. The file in b fails for lack of an execute bit.
             std::filesystem::create_directories(root.path(std::string("a/") + tool));
             file(std::string("b/") + tool, 0644);
             file(std::string("c/") + tool);
         },
         std::nullopt,
         {},
         {{"PATH", r + "/a:" + r + "/b:" + r + "/c"}},
         Discovered{location(r + "/c" + t)}},
        {"a symbolic link is found under its own name",
         [this] {
             // The expected location is the link in a, not the target in real, so the link must
             // not be resolved.
             const std::string target = file(std::string("real/") + tool);
             std::filesystem::create_directories(root.path("a"));
             std::filesystem::create_symlink(target, root.path(std::string("a/") + tool));
         },
         std::nullopt,
         {},
         {{"PATH", r + "/a"}},
         Discovered{location(r + "/a" + t)}},
        {"PATH before the extra directories",
         [this] {
             file(std::string("a/") + tool);
             file(std::string("extra/") + tool);
         },
         std::nullopt,
         {"extra"},
         {{"PATH", r + "/a"}},
         Discovered{location(r + "/a" + t)}},
        {"extra directories in order, before PNPM_HOME",
         [this] {
             // The directory extra1 is never created, so a missing directory must be passed over
             // without ending the search.
             file(std::string("extra2/") + tool);
             file(std::string("home/pnpm/") + tool);
         },
         std::nullopt,
         {"extra1", "extra2"},
         {{"PNPM_HOME", "~/pnpm"}},
         Discovered{location(r + "/extra2" + t)}},
        {"PNPM_HOME with a tilde, before the fixed directories",
         [this] {
             // The map holds no HOME, so the tilde must expand to the isolated home.
             file(std::string("home/pnpm/") + tool);
             file(std::string("home/.local/bin/") + tool);
         },
         std::nullopt,
         {},
         {{"PNPM_HOME", "~/pnpm"}},
         Discovered{location(home + "/pnpm" + t)}},
        {"the home's .local/bin before the Linux places",
         [this] {
             // Both are fixed directories; .local/bin comes earlier in the list checked by the
             // last test.
             file(std::string("home/.local/bin/") + tool);
             file(std::string("home/.cargo/bin/") + tool);
         },
         std::nullopt,
         {},
         {},
         Discovered{location(home + "/.local/bin" + t)}},
        {"a Linux place after the others",
         [this] { file(std::string("home/.cargo/bin/") + tool); },
         std::nullopt,
         {},
         {},
         Discovered{location(home + "/.cargo/bin" + t)}},
        {"nothing anywhere",
         [] {},
         std::nullopt,
         {"nowhere"},
         {{"PATH", r + "/a"}, {"PNPM_HOME", r + "/p"}},
         NotFound{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary directory is the current one, so it is emptied rather than removed.
        for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
            std::filesystem::remove_all(entry.path());
        }
        // The clearing above also removed the home, which the tilde and fixed-directory cases rely
        // on.
        std::filesystem::create_directories(home);
        c.arrange();
        std::vector<sys::Url> extras;
        for (const std::string& directory : c.extraDirectories)
            extras.push_back(location(root.path(directory)));
        const Resolution result = resolve(tool, c.override, extras, c.environment);
        EXPECT_EQ(result, c.expected);
        // A missing override carries a location too, but url must give nothing for it, since there
        // is nothing to run there.
        const bool hasLocation =
            std::holds_alternative<Overridden>(c.expected) || std::holds_alternative<Discovered>(c.expected);
        EXPECT_EQ(url(result).has_value(), hasLocation);
    }
}

TEST_F(ExecutableLocatorTest, ANameWithASlashIsNeverSearched) {
    // Joining the name to the PATH entry would reach this very file, so NotFound shows that the
    // slash stops the search.
    file(std::string("a/sub/") + tool);
    EXPECT_EQ(resolve(std::string("sub/") + tool, std::nullopt, {}, {{"PATH", root.path("a")}}),
              Resolution(NotFound{}));
    // An empty name joined to a directory would name the directory itself, so it must also find
    // nothing.
    EXPECT_EQ(resolve("", std::nullopt, {}, {{"PATH", root.path("a")}}), Resolution(NotFound{}));
}

TEST_F(ExecutableLocatorTest, WellKnownDirectoriesFollowTheHome) {
    // Vectors compare in order, so this list fixes the search order as well as the contents. The
    // directories need not exist to be listed.
    const std::vector<std::string> expected = {
        "/opt/homebrew/bin",    "/usr/local/bin",          home + "/.local/bin", home + "/bin",
        home + "/Library/pnpm", home + "/.npm-global/bin", "/usr/bin",           "/bin",
        home + "/.npm/bin",     home + "/.bun/bin",        home + "/.cargo/bin",
    };
    std::vector<sys::Url> expectedLocations;
    for (const std::string& path : expected) expectedLocations.push_back(location(path));
    EXPECT_EQ(wellKnownDirectories(), expectedLocations);

    // Declared inside the test, so it is destroyed before the fixture's own environment and the
    // changes unwind in reverse order.
    ScopedEnvironment moved;
    moved.set("HOME", root.path("elsewhere"));
    // Index 2 is the .local/bin entry; its change shows that the home is looked up on each call
    // and not remembered.
    EXPECT_EQ(wellKnownDirectories()[2], location(root.path("elsewhere") + "/.local/bin"));
}

}  // namespace
}  // namespace glim
