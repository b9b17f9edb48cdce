/*
 * Carries out the desktop side of opening a session by running external helpers: xdg-open for
 * folders, an editor's own command for folders and links, and tmux, kitty or wezterm for terminal
 * tabs. sessionOperations hands these actions to a SessionOpener as callbacks. Applications are
 * looked up in a table and then among the running processes, and terminal ownership is checked
 * again before a tab is focused. Except for xdg-open, helpers go through run, which applies the
 * environment, output limits and time limit. Failures end as false or an empty result, not as an
 * exception from the launch.
 */
#include "GlimCore/Opening/DesktopOperations.hpp"

#include "GlimCore/Opening/HostApplications.hpp"
#include "GlimCore/Opening/RunningProcesses.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/LaunchDetached.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Process/ProcessOptions.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace glim {

namespace {

using namespace std::chrono_literals;

// Long enough for a launcher that hands a folder to a running editor.
constexpr std::chrono::milliseconds launcherTimeLimit = 10s;
// xdg-open may end at once or become the file manager itself; either way a launcher that fails
// (no handler, a folder it cannot show) does so within this time.
constexpr std::chrono::milliseconds folderOpenerSettleTime = 2s;
// Terminal remote control answers at once or not at all.
constexpr std::chrono::milliseconds terminalTimeLimit = 3s;
constexpr std::chrono::milliseconds threadLinkPause = 500ms;
constexpr std::size_t terminalPathLimit = 127;
// One MiB for each output stream; a pane list cut off at this size is refused by its reader.
constexpr std::size_t helperOutputLimit = 1024 * 1024;

const sys::Log log("opener");

// Drops empty entries too, since in PATH they mean the working directory: "/usr/bin::.:/bin"
// becomes "/usr/bin:/bin". Helpers are named without a directory, so a relative entry would let
// the working directory decide which program is meant.
std::string withoutRelativeEntries(std::string_view path) {
    std::string kept;
    while (!path.empty()) {
        std::size_t colon = path.find(':');
        std::string_view entry = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        if (!entry.starts_with('/')) continue;
        if (!kept.empty()) kept += ':';
        kept += entry;
    }
    return kept;
}

// An empty result means that the helper could not be run. Time-out and cancellation are checked
// besides the exit status.
bool ranCleanly(const std::optional<sys::ProcessResult>& result) {
    return result && result->status.succeeded() && !result->timedOut && !result->cancelled;
}

std::optional<std::string> localPath(const sys::Url& url) {
    return sys::pathFromFileURL(url.text());
}

// The path of a file URL that names an existing directory (through symbolic links).
std::optional<std::string> localDirectory(const sys::Url& url) {
    std::optional<std::string> path = localPath(url);
    // With an error code, is_directory reports a failure as false instead of throwing, so a path
    // that cannot be examined is treated as no directory.
    std::error_code error;
    if (!path || !std::filesystem::is_directory(*path, error)) return std::nullopt;
    return path;
}

}  // namespace

// Takes a snapshot of the environment; later changes to the process's variables do not reach
// helpers started with these settings.
DesktopOperations::Settings DesktopOperations::Settings::current() {
    Settings settings{sys::ProcFilesystem::system(), {}, Clock::system()};
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view variable(*entry);
        if (variable.starts_with("PATH=")) {
            settings.environment.push_back("PATH=" + withoutRelativeEntries(variable.substr(5)));
        } else {
            settings.environment.emplace_back(variable);
        }
    }
    return settings;
}

DesktopOperations::DesktopOperations(Settings settings) : settings_(std::move(settings)) {}

// Created on the first call and shared from then on, so the environment is read once for all users
// of this instance.
std::shared_ptr<const DesktopOperations> DesktopOperations::system() {
    static const std::shared_ptr<const DesktopOperations> desktop =
        std::make_shared<const DesktopOperations>(Settings::current());
    return desktop;
}

// The callbacks are matched by position, so their order must follow the members of
// SessionOpener::Operations. Each one holds a shared pointer, which keeps the object alive as long
// as any callback exists.
SessionOpener::Operations DesktopOperations::sessionOperations(
    std::shared_ptr<const DesktopOperations> desktop) {
    return {
        [desktop](const std::string& application) { return desktop->hostName(application); },
        [desktop](const SessionHost& host, std::stop_token stop) {
            return desktop->focusTerminalTab(host, stop);
        },
        [desktop](const std::string& application) { return desktop->activate(application); },
        [desktop](const sys::Url& folder, std::stop_token stop) { return desktop->openFolder(folder, stop); },
        [desktop](const std::string& editor, const sys::Url& folder, std::stop_token stop) {
            return desktop->openEditorFolder(editor, folder, stop);
        },
        [desktop](const std::string& editor, const sys::Url& link, std::stop_token stop) {
            return desktop->openEditorThread(editor, link, stop);
        },
    };
}

std::optional<sys::ProcessFacts> DesktopOperations::runningProcess(const std::string& application) const {
    const HostApplication* known = hostApplication(application);
    if (known == nullptr) return std::nullopt;
    return findRunningProcess(known->executableNames, settings_.proc);
}

std::optional<std::string> DesktopOperations::hostName(const std::string& application) const {
    if (!runningProcess(application)) return std::nullopt;
    // The lookup cannot give null here, because runningProcess has just found the same application
    // in the table.
    return hostApplication(application)->displayName;
}

// Raises no window and starts nothing; true means only that a process of the application was
// found.
bool DesktopOperations::activate(const std::string& application) const {
    return runningProcess(application).has_value();
}

bool DesktopOperations::openFolder(const sys::Url& folder, std::stop_token stop) const {
    // xdg-open would hand anything else to its default application, which may run it.
    std::optional<std::string> path = localDirectory(folder);
    if (!path) return false;
    sys::ProcessOptions options;
    options.arguments = {"xdg-open", *path};
    options.environment = settings_.environment;
    options.lookup = sys::ExecutableLookup::searchPath;
    try {
        sys::DetachedLaunch launch = sys::launchDetached(options, folderOpenerSettleTime, std::move(stop));
        // An opener still running after the settle time counts as success. This test must come
        // first, because the exit status is read only for a launch that has ended.
        if (launch.stillRunning()) return true;
        if (!launch.status->succeeded()) log.info("xdg-open ended with {}", launch.status->description());
        return launch.status->succeeded();
    } catch (const Error& error) {
        log.info("could not run xdg-open: {}", error.description());
        return false;
    }
}

bool DesktopOperations::openEditorFolder(const std::string& editor, const sys::Url& folder,
                                         std::stop_token stop) const {
    // openWithRunningEditor would also accept a file or a link, so the directory check has to
    // happen here.
    if (!localDirectory(folder)) return false;
    return openWithRunningEditor(editor, folder, stop);
}

bool DesktopOperations::openEditorThread(const std::string& editor, const sys::Url& link,
                                         std::stop_token stop) const {
    // The pause comes before anything is launched, and if it is cut short by a stop the link is
    // not opened.
    if (!settings_.clock->sleepFor(threadLinkPause, stop)) return false;
    return openWithRunningEditor(editor, link, stop);
}

// A file URL is passed on as a plain path, any other URL through --open-url. The function waits
// for the launcher to end, and only a clean exit within the time limit counts as opened.
bool DesktopOperations::openWithRunningEditor(const std::string& editor, const sys::Url& url,
                                              std::stop_token stop) const {
    const HostApplication* application = hostApplication(editor);
    if (application == nullptr || !application->editor) return false;
    const EditorCommand& command = *application->editor;
    std::optional<std::string> path = localPath(url);
    // A link is handed over only if its scheme is the one registered for this editor.
    if (!path && url.scheme != command.urlScheme) return false;
    // Only an editor that is already running gets the request; otherwise nothing is launched.
    if (!runningProcess(editor)) return false;
    // A local path is absolute and a link begins with its scheme, so neither reads as an option.
    std::vector<std::string> arguments =
        path ? std::vector<std::string>{command.command, *path}
             : std::vector<std::string>{command.command, "--open-url", url.text()};
    return ranCleanly(run(std::move(arguments), launcherTimeLimit, stop));
}

// Process ids are reused, so the id alone does not prove that the recorded process still owns the
// terminal. The start time and the terminal must match as well, and a missing figure counts as no
// match.
bool terminalStillOwned(const SessionHost& host, const std::optional<sys::ProcessFacts>& facts) {
    if (!host.terminalTTY || !host.ttyOwnerPID || !host.ttyOwnerStartedAt || !facts) return false;
    const std::string& terminal = *host.terminalTTY;
    if (!(terminal.starts_with("/dev/tty") || terminal.starts_with("/dev/pts/")) ||
        terminal.size() > terminalPathLimit) {
        return false;
    }
    // The sign is checked before the cast, since -1 would turn into the largest unsigned value.
    return facts->pid == *host.ttyOwnerPID && facts->startMicros >= 0 &&
           static_cast<std::uint64_t>(facts->startMicros) == *host.ttyOwnerStartedAt &&
           facts->terminal == terminal;
}

bool DesktopOperations::focusTerminalTab(const SessionHost& host, std::stop_token stop) const {
    if (!host.ttyOwnerPID || *host.ttyOwnerPID <= 0) return false;
    // Success also guarantees that terminalTTY has a value, which the tmux and wezterm branches
    // below dereference without a check.
    if (!terminalStillOwned(host, sys::processInfo(*host.ttyOwnerPID, settings_.proc))) return false;
    const HostApplication* application = hostApplication(host.bundleIdentifier);
    if (application == nullptr) return false;
    switch (application->terminalControl) {
        case TerminalControl::tmux:
            return focusTmuxPane(*host.terminalTTY, stop);
        case TerminalControl::kitty:
            return focusKittyWindow(*host.ttyOwnerPID, stop);
        case TerminalControl::wezterm:
            return focusWeztermPane(*host.terminalTTY, stop);
        case TerminalControl::none:
            return false;
    }
    return false;
}

// Finds the pane by its terminal and makes it current. For terminal "/dev/pts/3", the line
// "/dev/pts/3 %12" gives the pane id "%12".
bool DesktopOperations::focusTmuxPane(const std::string& terminal, std::stop_token stop) const {
    // A space separates the fields: tmux replaces a tab with "_" outside a UTF-8 locale, and neither a
    // terminal device nor a pane id holds a space.
    std::optional<sys::ProcessResult> panes =
        run({"tmux", "list-panes", "-a", "-F", "#{pane_tty} #{pane_id}"}, terminalTimeLimit, stop);
    // A truncated list may end inside an id: "%12" cut to "%1" would pass the check below and
    // select another pane.
    if (!ranCleanly(panes) || panes->stdoutTruncated) return false;
    std::optional<std::string> pane;
    std::string_view lines = panes->standardOutput;
    while (!lines.empty() && !pane) {
        std::size_t newline = lines.find('\n');
        std::string_view line = lines.substr(0, newline);
        lines = newline == std::string_view::npos ? std::string_view() : lines.substr(newline + 1);
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos || line.substr(0, space) != terminal) continue;
        std::string_view id = line.substr(space + 1);
        // Accepts only "%" followed by digits, so no other text can reach tmux as a target. A line
        // that fails this is skipped and the search goes on.
        if (id.size() >= 2 && id.front() == '%' &&
            id.find_first_not_of("0123456789", 1) == std::string_view::npos) {
            pane = std::string(id);
        }
    }
    if (!pane) return false;
    // Both commands take the pane id: the first makes the pane's window current in its session,
    // the second makes the pane current in that window. If the first fails, the second is not run.
    if (!ranCleanly(run({"tmux", "select-window", "-t", *pane}, terminalTimeLimit, stop)) ||
        !ranCleanly(run({"tmux", "select-pane", "-t", *pane}, terminalTimeLimit, stop))) {
        return false;
    }
    // Brings an attached client over from another session; with none attached the pane is simply
    // current when one attaches, so a failure here changes nothing.
    run({"tmux", "switch-client", "-t", *pane}, terminalTimeLimit, stop);
    return true;
}

bool DesktopOperations::focusKittyWindow(pid_t owner, std::stop_token stop) const {
    // kitty matches a window by the process it started, which owns the window's terminal.
    return ranCleanly(run({"kitten", "@", "focus-window", "--match", fmt::format("pid:{}", owner)},
                          terminalTimeLimit, stop));
}

// Matches the terminal against the pane list in JSON form, then activates that pane by its number.
bool DesktopOperations::focusWeztermPane(const std::string& terminal, std::stop_token stop) const {
    std::optional<sys::ProcessResult> panes =
        run({"wezterm", "cli", "list", "--format", "json"}, terminalTimeLimit, stop);
    if (!ranCleanly(panes) || panes->stdoutTruncated) return false;
    nlohmann::json list;
    try {
        list = json::parseJson(panes->standardOutput);
    } catch (const Error&) {
        // Output that is not JSON is treated like a pane that was not found.
        return false;
    }
    if (!list.is_array()) return false;
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object()) continue;
        auto tty = entry.find("tty_name");
        auto id = entry.find("pane_id");
        // The type is checked before the comparison; entries without a terminal name are passed
        // over.
        if (tty == entry.end() || !tty->is_string() || *tty != terminal) continue;
        // The parser stores non-negative integers as unsigned, so a negative, fractional or
        // textual id is refused. The terminal has already matched here, so the search ends instead
        // of trying further entries.
        if (id == entry.end() || !id->is_number_unsigned()) return false;
        return ranCleanly(
            run({"wezterm", "cli", "activate-pane", "--pane-id", std::to_string(id->get<std::uint64_t>())},
                terminalTimeLimit, stop));
    }
    return false;
}

// Gives an empty result only when running the helper throws. A helper that starts and then fails
// still yields its result, so callers pass it through ranCleanly before relying on the output.
std::optional<sys::ProcessResult> DesktopOperations::run(std::vector<std::string> arguments,
                                                         std::chrono::milliseconds timeLimit,
                                                         std::stop_token stop) const {
    sys::ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = settings_.environment;
    options.lookup = sys::ExecutableLookup::searchPath;
    options.stdoutLimit = helperOutputLimit;
    options.stderrLimit = helperOutputLimit;
    options.timeLimit = timeLimit;
    try {
        std::optional<sys::ProcessResult> result = sys::runProcess(options, std::move(stop));
        // A failed exit status is only logged here; whether it matters is left to the caller, and
        // focusTmuxPane ignores it for switch-client.
        if (!result->status.succeeded()) {
            log.info("{} ended with {}", options.arguments.front(), result->status.description());
        }
        return result;
    } catch (const Error& error) {
        log.info("could not run {}: {}", options.arguments.front(), error.description());
        return std::nullopt;
    }
}

}  // namespace glim
