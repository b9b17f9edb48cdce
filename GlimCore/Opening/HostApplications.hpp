#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

enum class HostKind { multiplexer, terminal, editor };

// How a terminal's tabs or panes can be driven from outside to bring one session to the front.
enum class TerminalControl { none, tmux, kitty, wezterm };

// An editor that opens folders and its own thread links through its command-line tool.
struct EditorCommand {
    std::string urlScheme;  // the scheme of its thread links, "vscode"
    std::string command;    // its tool on PATH, "code"

    bool operator==(const EditorCommand&) const = default;
};

// A terminal, multiplexer or editor that can host a harness session. The host capture of the hook
// relay and the session opener both read this one table, so a captured identifier always names an
// application the opener knows.
struct HostApplication {
    std::string identifier;  // desktop-file id ("kitty.desktop"); what SessionHost.bundleIdentifier holds
    std::string displayName;
    HostKind kind = HostKind::terminal;
    std::vector<std::string> executableNames;    // file names of the executables its processes run
    std::vector<std::string> termProgramValues;  // TERM_PROGRAM values it sets for its sessions
    std::vector<std::string> terminalVariables;  // variables only its sessions carry
    TerminalControl terminalControl = TerminalControl::none;
    std::optional<EditorCommand> editor;

    bool operator==(const HostApplication&) const = default;
};

// The editor a session is taken to when it has a thread link but no recorded host.
inline constexpr std::string_view defaultEditorIdentifier = "code.desktop";

// Every known host.
const std::vector<HostApplication>& hostApplications();

const HostApplication* hostApplication(std::string_view identifier);

// The name an executable is matched by: its path's last component, without the " (deleted)" that the
// kernel appends to the path of an executable replaced on disk (as an upgrade does) while it runs.
std::string_view executableFileName(std::string_view path);

// The host whose executable this is; takes a path or a bare file name.
const HostApplication* hostApplicationForExecutable(std::string_view executable);

// The host that a session's environment names. A multiplexer runs inside a terminal and its sessions
// inherit that terminal's variables, and older multiplexers leave TERM_PROGRAM alone, so a
// multiplexer's own variable wins; then TERM_PROGRAM, which the innermost terminal sets; then the
// first host whose terminal variable is set to a non-empty value.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
const HostApplication* hostApplicationForEnvironment(const EnvironmentLookup& variable);

}  // namespace glim
