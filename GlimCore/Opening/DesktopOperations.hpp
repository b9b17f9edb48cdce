#pragma once

#include "GlimCore/Model/SessionHost.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimSystem/Process/ProcessInfo.hpp"
#include "GlimSystem/Process/ProcessResult.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace glim {

// The session opener's operations on a Linux desktop. Applications are found among our own processes
// in /proc; folders open through xdg-open; a running editor gets folders and links through its own
// command-line tool; terminals that can be driven from outside (tmux, kitty, WezTerm) have the
// session's pane selected. Every helper runs from an explicit argument vector, so no text from a
// session ever reaches a shell, and with a time limit, except xdg-open: it may become the file manager
// itself, so it is launched detached and left running.
class DesktopOperations {
public:
    struct Settings {
        sys::ProcFilesystem proc;
        // The whole environment of every helper process, "KEY=VALUE"; its PATH finds the helpers.
        std::vector<std::string> environment;
        std::shared_ptr<const Clock> clock;

        // Our /proc, our environment with relative PATH entries dropped (the working directory may be
        // an untrusted repository), and the system clock.
        static Settings current();
    };

    explicit DesktopOperations(Settings settings);

    static std::shared_ptr<const DesktopOperations> system();

    // Binds every operation, the editor openers included, to `desktop`.
    static SessionOpener::Operations sessionOperations(std::shared_ptr<const DesktopOperations> desktop);

    // The lowest-numbered live process of a known application; an unknown id has none.
    std::optional<sys::ProcessFacts> runningProcess(const std::string& application) const;

    std::optional<std::string> hostName(const std::string& application) const;
    // Succeeds while the application runs; raising its window is the desktop layer's work.
    bool activate(const std::string& application) const;
    // Anything but an existing local directory is refused before xdg-open runs.
    bool openFolder(const sys::Url& folder, std::stop_token stop) const;

    // The folder must be an existing local directory.
    bool openEditorFolder(const std::string& editor, const sys::Url& folder, std::stop_token stop) const;
    // Waits half a second first, so that the folder's window comes up before the thread.
    bool openEditorThread(const std::string& editor, const sys::Url& link, std::stop_token stop) const;
    // A file URL or a link of the editor's own scheme, handed to the editor only if it already runs:
    // an editor that is not running is never started.
    bool openWithRunningEditor(const std::string& editor, const sys::Url& url, std::stop_token stop) const;

    // False whenever the recorded terminal no longer belongs to the recorded process or the terminal
    // cannot be driven, so the caller falls back to activating the application.
    bool focusTerminalTab(const SessionHost& host, std::stop_token stop) const;

private:
    // Nothing when the helper could not be started.
    std::optional<sys::ProcessResult> run(std::vector<std::string> arguments,
                                          std::chrono::milliseconds timeLimit, std::stop_token stop) const;
    bool focusTmuxPane(const std::string& terminal, std::stop_token stop) const;
    bool focusKittyWindow(pid_t owner, std::stop_token stop) const;
    bool focusWeztermPane(const std::string& terminal, std::stop_token stop) const;

    Settings settings_;
};

// Whether `facts`, read now for the host's recorded terminal owner, show the same process (same start
// time, so a reused process id is never taken for it) still holding the recorded terminal, and the
// terminal is a well-formed device path.
bool terminalStillOwned(const SessionHost& host, const std::optional<sys::ProcessFacts>& facts);

}  // namespace glim
