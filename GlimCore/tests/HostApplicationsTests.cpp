/*
 * Checks the table of host applications and the ways of finding an entry in it: by identifier, by
 * executable path and by environment variables. The first test establishes that the table is
 * unambiguous, which the lookups rely on to have one right answer. The later tests run small
 * tables of inputs through a lookup and compare the identifier of the entry found, with "none"
 * standing for no match.
 */
#include "GlimCore/Opening/HostApplications.hpp"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace glim {
namespace {

// Turns a lookup result into text, so a miss can sit in the same expectation column as a hit and a
// null pointer is never dereferenced.
std::string identifierOf(const HostApplication* application) {
    return application == nullptr ? "none" : application->identifier;
}

TEST(HostApplications, TableIsConsistent) {
    std::set<std::string> identifiers;
    std::set<std::string> executables;
    for (const HostApplication& application : hostApplications()) {
        // insert reports false in second when the value was already present, so a repeated
        // identifier fails here by name.
        EXPECT_TRUE(identifiers.insert(application.identifier).second) << application.identifier;
        EXPECT_FALSE(application.displayName.empty()) << application.identifier;
        EXPECT_FALSE(application.executableNames.empty()) << application.identifier;
        for (const std::string& name : application.executableNames) {
            // The set is shared across the whole table, so an executable name may appear once in
            // total, not once per host. A name under two hosts would make the lookup by executable
            // depend on table order.
            EXPECT_TRUE(executables.insert(name).second) << name << " names two hosts";
        }
        // The rule runs both ways: an editor must carry a command, and any other kind must not.
        EXPECT_EQ(application.editor.has_value(), application.kind == HostKind::editor)
            << application.identifier;
        // Addresses are compared, not contents. The lookup has to return a pointer into the same
        // storage that hostApplications() exposes, so a table rebuilt or copied on each call would
        // fail.
        EXPECT_EQ(hostApplication(application.identifier), &application);
    }
    EXPECT_EQ(hostApplication("com.apple.Terminal"), nullptr);
    EXPECT_EQ(hostApplication(""), nullptr);
}

TEST(HostApplications, EditorsAndDrivableTerminals) {
    const HostApplication* code = hostApplication("code.desktop");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->displayName, "VS Code");
    EXPECT_EQ(code->editor, (EditorCommand{"vscode", "code"}));
    const HostApplication* insiders = hostApplication("code-insiders.desktop");
    ASSERT_NE(insiders, nullptr);
    EXPECT_EQ(insiders->displayName, "VS Code Insiders");
    EXPECT_EQ(insiders->editor, (EditorCommand{"vscode-insiders", "code-insiders"}));
    EXPECT_EQ(hostApplication(defaultEditorIdentifier), code);

    const std::map<std::string, TerminalControl> drivable = {
        {"tmux", TerminalControl::tmux},
        {"kitty.desktop", TerminalControl::kitty},
        {"org.wezfurlong.wezterm.desktop", TerminalControl::wezterm},
    };
    // Walks the whole table rather than the three names above, so a host that gains a terminal
    // control without being listed in drivable fails too.
    for (const HostApplication& application : hostApplications()) {
        auto found = drivable.find(application.identifier);
        EXPECT_EQ(application.terminalControl,
                  found == drivable.end() ? TerminalControl::none : found->second)
            << application.identifier;
    }
}

TEST(HostApplications, ByExecutable) {
    // The last path component decides, and a bare name works like a full path. Linux appends "
    // (deleted)" to the executable link of a process whose file was replaced, so that suffix is
    // dropped before matching. A trailing slash, or nothing but the suffix, leaves an empty name,
    // which matches no host.
    const std::map<std::string, std::string> cases = {
        {"/usr/bin/kitty", "kitty.desktop"},
        {"/usr/libexec/gnome-terminal-server", "org.gnome.Terminal.desktop"},
        {"/usr/share/code/code (deleted)", "code.desktop"},
        {"/usr/share/code-insiders/code-insiders", "code-insiders.desktop"},
        {"/usr/bin/wezterm-gui", "org.wezfurlong.wezterm.desktop"},
        {"tmux", "tmux"},
        {"konsole", "org.kde.konsole.desktop"},
        {"/usr/bin/bash", "none"},
        {"/usr/bin/kitty/", "none"},
        {"/", "none"},
        {"", "none"},
        {" (deleted)", "none"},
    };
    for (const auto& [executable, identifier] : cases) {
        EXPECT_EQ(identifierOf(hostApplicationForExecutable(executable)), identifier) << executable;
    }
}

TEST(HostApplications, ByEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string identifier;
    };
    // Rows with two variables fix the precedence: a sign of tmux wins over the outer terminal, and
    // an unrecognised TERM_PROGRAM falls through to the other variables instead of ending the
    // search. Variables set to empty text count as absent.
    const Case cases[] = {
        {{{"TERM_PROGRAM", "vscode"}}, "code.desktop"},
        {{{"TERM_PROGRAM", "WezTerm"}, {"WEZTERM_PANE", "3"}}, "org.wezfurlong.wezterm.desktop"},
        {{{"TERM_PROGRAM", "ghostty"}}, "com.mitchellh.ghostty.desktop"},
        // tmux inside kitty: the pane is tmux's, whatever the outer terminal left behind.
        {{{"TERM_PROGRAM", "tmux"}, {"KITTY_WINDOW_ID", "1"}}, "tmux"},
        // An older tmux leaves the outer TERM_PROGRAM in place.
        {{{"TMUX", "/tmp/tmux-1000/default,42,0"}, {"TERM_PROGRAM", "WezTerm"}}, "tmux"},
        {{{"KITTY_WINDOW_ID", "7"}}, "kitty.desktop"},
        {{{"KONSOLE_VERSION", "230805"}}, "org.kde.konsole.desktop"},
        {{{"GNOME_TERMINAL_SCREEN", "/org/gnome/Terminal/screen/1"}}, "org.gnome.Terminal.desktop"},
        {{{"TERM_PROGRAM", "Apple_Terminal"}, {"KITTY_WINDOW_ID", "3"}}, "kitty.desktop"},
        {{{"KITTY_WINDOW_ID", ""}, {"TMUX", ""}}, "none"},
        {{{"TERM", "xterm-256color"}}, "none"},
        {{}, "none"},
    };
    for (const Case& c : cases) {
        // Stands in for the process environment, so the results don't depend on the terminal
        // running the tests. A missing variable gives nullopt while an empty one gives an empty
        // string, which keeps the two cases apart for the code under test.
        auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
            auto found = c.environment.find(std::string(name));
            if (found == c.environment.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(identifierOf(hostApplicationForEnvironment(lookup)), c.identifier)
            << ::testing::PrintToString(c.environment);
    }
}

}  // namespace
}  // namespace glim
