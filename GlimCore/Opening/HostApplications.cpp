/*
 * Keeps the one table of terminals, multiplexers and editors that can host a session, and finds a
 * row in it by identifier, by executable or by a session's environment. The lookups go through the
 * rows from the top and return the first match, so row order settles a tie. The table is built
 * once and not changed afterwards, so callers may hold on to the returned pointers. A null result
 * means that no row matched.
 */
#include "GlimCore/Opening/HostApplications.hpp"

#include <algorithm>

namespace glim {

namespace {

bool contains(const std::vector<std::string>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// The result is a view into the caller's text, so that text must outlive it. For "/usr/bin/kitty
// (deleted)" the ten-character suffix goes first and the last component, "kitty", remains.
std::string_view executableFileName(std::string_view path) {
    constexpr std::string_view replaced = " (deleted)";
    if (path.ends_with(replaced)) path.remove_suffix(replaced.size());
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so a bare name is kept whole. A
    // path that ends in a slash gives an empty name.
    return path.substr(path.rfind('/') + 1);
}

const std::vector<HostApplication>& hostApplications() {
    // Built on the first call, which C++ makes safe for concurrent callers. The values in a row
    // follow the member order of HostApplication. A row with no TERM_PROGRAM values and no
    // variables, such as foot, can be found by identifier or executable but not by environment.
    static const std::vector<HostApplication> table = {
        {"tmux",
         "tmux",
         HostKind::multiplexer,
         {"tmux"},
         {"tmux"},
         {"TMUX"},
         TerminalControl::tmux,
         std::nullopt},
        {"org.gnome.Terminal.desktop",
         "GNOME Terminal",
         HostKind::terminal,
         {"gnome-terminal-server"},
         {},
         {"GNOME_TERMINAL_SCREEN", "GNOME_TERMINAL_SERVICE"},
         TerminalControl::none,
         std::nullopt},
        {"org.kde.konsole.desktop",
         "Konsole",
         HostKind::terminal,
         {"konsole"},
         {},
         {"KONSOLE_VERSION", "KONSOLE_DBUS_SESSION"},
         TerminalControl::none,
         std::nullopt},
        {"kitty.desktop",
         "kitty",
         HostKind::terminal,
         {"kitty"},
         {"kitty"},
         {"KITTY_WINDOW_ID"},
         TerminalControl::kitty,
         std::nullopt},
        {"org.wezfurlong.wezterm.desktop",
         "WezTerm",
         HostKind::terminal,
         {"wezterm-gui", "wezterm"},
         {"WezTerm"},
         {"WEZTERM_PANE"},
         TerminalControl::wezterm,
         std::nullopt},
        {"Alacritty.desktop",
         "Alacritty",
         HostKind::terminal,
         {"alacritty"},
         {},
         {"ALACRITTY_WINDOW_ID", "ALACRITTY_SOCKET"},
         TerminalControl::none,
         std::nullopt},
        {"foot.desktop", "foot", HostKind::terminal, {"foot"}, {}, {}, TerminalControl::none, std::nullopt},
        {"com.mitchellh.ghostty.desktop",
         "Ghostty",
         HostKind::terminal,
         {"ghostty"},
         {"ghostty"},
         {"GHOSTTY_RESOURCES_DIR"},
         TerminalControl::none,
         std::nullopt},
        {"xterm.desktop",
         "XTerm",
         HostKind::terminal,
         {"xterm"},
         {},
         {"XTERM_VERSION"},
         TerminalControl::none,
         std::nullopt},
        // Insiders sets the same TERM_PROGRAM as the stable build, so "vscode" names the stable one.
        {"code.desktop",
         "VS Code",
         HostKind::editor,
         {"code"},
         {"vscode"},
         {},
         TerminalControl::none,
         EditorCommand{"vscode", "code"}},
        {"code-insiders.desktop",
         "VS Code Insiders",
         HostKind::editor,
         {"code-insiders"},
         {},
         {},
         TerminalControl::none,
         EditorCommand{"vscode-insiders", "code-insiders"}},
    };
    return table;
}

const HostApplication* hostApplication(std::string_view identifier) {
    for (const HostApplication& application : hostApplications()) {
        if (application.identifier == identifier) return &application;
    }
    return nullptr;
}

const HostApplication* hostApplicationForExecutable(std::string_view executable) {
    std::string_view name = executableFileName(executable);
    if (name.empty()) return nullptr;
    for (const HostApplication& application : hostApplications()) {
        if (contains(application.executableNames, name)) return &application;
    }
    return nullptr;
}

const HostApplication* hostApplicationForEnvironment(const EnvironmentLookup& variable) {
    // A variable that is set but empty counts as unset.
    auto variableSet = [&variable](const HostApplication& application) {
        return std::any_of(application.terminalVariables.begin(), application.terminalVariables.end(),
                           [&variable](const std::string& name) {
                               std::optional<std::string> value = variable(name);
                               return value && !value->empty();
                           });
    };
    // With tmux started inside kitty, both TMUX and KITTY_WINDOW_ID are set; this pass returns
    // tmux before the kitty row can match.
    for (const HostApplication& application : hostApplications()) {
        if (application.kind == HostKind::multiplexer && variableSet(application)) return &application;
    }
    // The comparison is exact, including case. An editor terminal with TERM_PROGRAM "vscode" and
    // an inherited KITTY_WINDOW_ID resolves to code.desktop here, while a value that no row lists
    // falls through to the last pass.
    if (std::optional<std::string> termProgram = variable("TERM_PROGRAM");
        termProgram && !termProgram->empty()) {
        for (const HostApplication& application : hostApplications()) {
            if (contains(application.termProgramValues, *termProgram)) return &application;
        }
    }
    // Multiplexers had their turn in the first pass. If variables of two terminals are set, the
    // earlier row wins.
    for (const HostApplication& application : hostApplications()) {
        if (application.kind != HostKind::multiplexer && variableSet(application)) return &application;
    }
    return nullptr;
}

}  // namespace glim
