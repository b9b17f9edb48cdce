/*
 * Tests the policy that decides whether an Antigravity tool call is held for approval. The tool
 * name and the scope from the settings are weighed first; under the risky scope an edit passes
 * when its path resolves to a place inside a usable workspace and nothing marks it as protected or
 * risky. The paths are resolved on a real directory tree with links, a loop and a closed folder,
 * since the answer depends on the file system. The path helpers that this decision rests on are
 * tested by themselves at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Hooks/AntigravityHoldPolicy.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::agy {
namespace {

namespace Policy = AntigravityHoldPolicy;

// The matcher is built from the same names in the same order. Its ^ and $ make it match whole tool
// names, so a longer name that contains run_command does not match.
TEST(AntigravityHoldPolicy, HoldableToolsMakeTheMatcherInSortedOrder) {
    EXPECT_EQ(Policy::holdableTools(),
              (std::vector<std::string>{"call_mcp_tool", "edit_file", "execute_browser_javascript",
                                        "multi_replace_file_content", "notebook_edit", "notebook_execution",
                                        "replace_file_content", "run_command", "sed_file",
                                        "send_command_input", "write_file", "write_to_file"}));
    EXPECT_EQ(Policy::hookMatcher(),
              "^(call_mcp_tool|edit_file|execute_browser_javascript|multi_replace_file_content|notebook_edit|"
              "notebook_execution|replace_file_content|run_command|sed_file|send_command_input|write_file|"
              "write_to_file)$");
}

TEST(AntigravityHoldPolicy, ScopeFollowsTheSettingsExactly) {
    using Scope = Policy::Scope;
    // Missing and unknown values fall back to Risky. Surrounding white space is trimmed but case
    // counts, so "allchanges" is unknown.
    EXPECT_EQ(Scope::fromSettings(std::nullopt, std::nullopt), Scope{Scope::Risky{}});
    EXPECT_EQ(Scope::fromSettings(" allChanges\t", std::nullopt), Scope{Scope::AllChanges{}});
    EXPECT_EQ(Scope::fromSettings("allchanges", std::nullopt), Scope{Scope::Risky{}});
    EXPECT_EQ(Scope::fromSettings("custom", std::nullopt), Scope{Scope::Custom{}});
    // The list splits at commas, each piece is trimmed and empty pieces vanish: four pieces leave
    // two names.
    EXPECT_EQ(Scope::fromSettings("custom", " run_command,\n, write_file ,"),
              (Scope{Scope::Custom{{"run_command", "write_file"}}}));
}

// The directory tree that the cases share. home is built from directory and project from home, so
// the members must stay in this order.
struct Tree {
    glim::testing::TemporaryDirectory directory{"glim-agy-hold"};
    std::string home = directory.path("home/me");
    std::string project = home + "/project";

    Tree() {
        std::filesystem::create_directories(project + "/sub");
        std::filesystem::create_directories(home + "/other");
        std::filesystem::create_directory_symlink("/etc", project + "/link");
        // A link to itself, which can never be resolved.
        std::filesystem::create_symlink(project + "/loop", project + "/loop");
        // inner has to be made before wall loses its permissions, because an ordinary user cannot
        // create anything below it afterwards.
        std::filesystem::create_directories(project + "/wall/inner");
        ::chmod((project + "/wall").c_str(), 0);
    }
    // Gives the permissions back before the members are destroyed, so that the temporary tree can
    // be entered again when it is removed.
    ~Tree() { ::chmod((project + "/wall").c_str(), 0700); }

    // Uses the real resolver, so the links on disk take part in the decision. The scope left at
    // its default acts as the risky one.
    Policy::Surroundings surroundings(Policy::Scope scope = {}) const {
        return {.scope = std::move(scope),
                .protectedPatterns = {R"(/\.gemini/config/)", R"(/\.agents/hooks\.json$)"},
                .homePath = home,
                .riskClassifier = RiskClassifier(),
                .resolve = Policy::resolvedPath};
    }
};

TEST(AntigravityHoldPolicy, HoldsWhatItCannotShowStaysInTheProject) {
    const Tree tree;
    // Takes any JSON value, so that a case can also pass a number as the path.
    const auto edit = [](nlohmann::json path) {
        return std::optional<nlohmann::json>(nlohmann::json{{"Path", std::move(path)}});
    };
    struct Case {
        const char* name;
        std::string tool;
        std::optional<nlohmann::json> input;
        std::vector<std::string> workspaces;
        Policy::Scope scope;
        bool held;
    };
    using Scope = Policy::Scope;
    const std::string project = tree.project;
    // The first cases settle on tool and scope, and a tool that is not holdable is never held,
    // even if a custom list names it. The rest use the risky scope, where doubt means held: a
    // relative path, a number, a line feed or no path at all. Home and "/" do not count as
    // workspaces although the file lies inside them. "project/../other/a.txt" resolves to
    // "other/a.txt" in home, outside the project. Protected paths and classifier findings are held
    // even inside it.
    const std::vector<Case> cases = {
        {"unknown tool under every scope",
         "read_file",
         std::nullopt,
         {project},
         Scope{Scope::AllChanges{}},
         false},
        {"unknown tool named in a custom list",
         "read_file",
         std::nullopt,
         {project},
         Scope{Scope::Custom{{"read_file"}}},
         false},
        {"custom with no tools", "run_command", std::nullopt, {project}, Scope{Scope::Custom{}}, false},
        {"custom naming the tool",
         "write_file",
         edit(project + "/a"),
         {project},
         Scope{Scope::Custom{{"run_command", "write_file"}}},
         true},
        {"all changes holds an edit inside",
         "write_file",
         edit(project + "/a"),
         {project},
         Scope{Scope::AllChanges{}},
         true},
        {"risky holds a command", "send_command_input", std::nullopt, {project}, Scope{}, true},
        {"risky holds an MCP tool", "call_mcp_tool", nlohmann::json::object(), {project}, Scope{}, true},
        {"an edit inside the project passes",
         "write_file",
         edit(project + "/sub/a.txt"),
         {project},
         Scope{},
         false},
        {"the project root itself is inside", "edit_file", edit(project), {project}, Scope{}, false},
        {"a relative path is held", "write_file", edit("sub/a.txt"), {project}, Scope{}, true},
        {"a number is held", "write_file", edit(42), {project}, Scope{}, true},
        {"a line feed is held", "write_file", edit(project + "/a\n.txt"), {project}, Scope{}, true},
        {"no path is held", "write_file", nlohmann::json::object(), {project}, Scope{}, true},
        {"home as workspace is held", "write_file", edit(project + "/a"), {tree.home}, Scope{}, true},
        {"the root as workspace is held", "write_file", edit(project + "/a"), {"/"}, Scope{}, true},
        {"a link out of the project is held",
         "write_file",
         edit(project + "/link/x"),
         {project},
         Scope{},
         true},
        {"a link loop is held", "write_file", edit(project + "/loop/x"), {project}, Scope{}, true},
        {"dot-dot out of the project is held",
         "write_file",
         edit(project + "/../other/a.txt"),
         {project},
         Scope{},
         true},
        {"a sibling with the root's name as prefix is held",
         "write_file",
         edit(project + "2/a"),
         {project},
         Scope{},
         true},
        {"a protected path is held",
         "write_file",
         edit(project + "/.gemini/config/x"),
         {project},
         Scope{},
         true},
        {"a classifier finding is held",
         "write_file",
         edit(project + "/.git/config"),
         {project},
         Scope{},
         true},
        {"an unresolvable workspace never lets an edit pass",
         "write_file",
         edit(project + "/a"),
         {project + "/loop"},
         Scope{},
         true},
        {"a relative workspace is ignored", "write_file", edit(project + "/a"), {"project"}, Scope{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            Policy::shouldHold({.toolName = c.tool, .toolInput = c.input, .workspacePaths = c.workspaces},
                               tree.surroundings(c.scope)),
            c.held);
    }
    // Root may search a folder of mode 0, so the closed folder would resolve and the expectation
    // would not hold.
    if (::geteuid() != 0) {
        EXPECT_TRUE(Policy::shouldHold({.toolName = "write_file",
                                        .toolInput = edit(tree.project + "/wall/inner/a"),
                                        .workspacePaths = {tree.project}},
                                       tree.surroundings()))
            << "a component that may not be searched does not resolve";
    }
}

TEST(AntigravityHoldPolicy, PathsResolveAndCompareAsWritten) {
    EXPECT_EQ(Policy::resolvedPath("relative"), std::nullopt);
    // Parts that do not exist are no obstacle: "." is dropped and "dir/.." cancels out, which
    // matters for files still to be created.
    EXPECT_EQ(Policy::resolvedPath("/no/such/./dir/../file"), "/no/such/file");
    EXPECT_TRUE(Policy::pathIsInside("/a/b", "/a/b"));
    EXPECT_TRUE(Policy::pathIsInside("/a/b/c", "/a/b"));
    // Whole components are compared, so "/a/b" does not contain "/a/b2".
    EXPECT_FALSE(Policy::pathIsInside("/a/b2/c", "/a/b"));
    EXPECT_FALSE(Policy::pathIsInside("/A/B/c", "/a/b"));
    EXPECT_TRUE(Policy::pathIsInside("/x", "/"));
    // The nearest parent comes first and the path itself is left out, so "/" has no ancestors.
    EXPECT_EQ(Policy::ancestorPaths("/home/me"), (std::vector<std::string>{"/home", "/"}));
    EXPECT_TRUE(Policy::ancestorPaths("/").empty());
    // Control and invisible characters become visible escapes, with short forms for tab, carriage
    // return and line feed. The literal is split before "c" because "c" is a hex digit and would
    // otherwise be read as part of \x8B.
    EXPECT_EQ(Policy::visibleText("a\tb\xE2\x80\x8B"
                                  "c\r\n\x01"),
              "a\\tb\\u{200B}c\\r\\n\\u{1}");
    // These bytes are U+2028, the line separator, which is refused like a line feed.
    EXPECT_EQ(Policy::editTarget(nlohmann::json{{"Path", "/a\xE2\x80\xA8"}}), std::nullopt);
    EXPECT_EQ(Policy::editTarget(nlohmann::json{{"Path", "/a/b"}}), "/a/b");
}

}  // namespace
}  // namespace glim::agy
