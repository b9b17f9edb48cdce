#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "GlimAdapterCodex/Questions/EditorInstallation.hpp"
#include "GlimAdapterCodex/Questions/EditorSetupLocations.hpp"
#include "GlimHookTransport/Setup/IntegrationOption.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// Answering Codex questions of VS Code sessions: installs our launcher "glim-codex" (the resource
// "codex-question-bridge", Python 3 standard library only) in a private folder, points VS Code's
// `chatgpt.cliExecutable` at it while keeping the setting's old raw value in the record beside the
// launcher, and puts that value back when turned off. The launcher serves the editor bridge
// sockets in `sockets` and runs the Codex CLI it stands for. Every failure is an EditorSetupError
// with the sentence to show; files are only ever replaced atomically, and a settings file, record
// or launcher that is a link, not a regular file or not the user's is never read or written.
class EditorQuestionSetup {
public:
    static constexpr std::string_view title = "Answer Codex questions in Glimagents";
    static constexpr std::string_view installationTitle = "VS Code launcher";

    enum class Mode { preferenceOnly, full };

    EditorQuestionSetup(EditorSetupLocations locations, std::optional<std::string> source,
                        std::string sockets, std::shared_ptr<const Clock> clock)
        : locations_(std::move(locations)),
          source_(std::move(source)),
          sockets_(std::move(sockets)),
          clock_(std::move(clock)) {}

    // The option as the Harnesses page shows it, with its actions; none when neither the VS Code
    // extension nor a record of an earlier setup is there. Never throws: a failure becomes an
    // option that cannot change and shows the failure's sentence.
    std::optional<hooks::IntegrationOption> integrationOption(std::stop_token stop = {}) const;

    // Turns the launcher on or off (full mode) or records the owner's wish only. `expected` is the
    // raw setting the owner saw; when the setting has changed since, nothing is done.
    void apply(bool value, const std::optional<std::string>& expected, Mode mode) const;

    // The bytes of a regular file of this user; none when nothing is there.
    static std::optional<std::string> readOwnedFile(const std::string& path);
    std::optional<EditorInstallation> loadInstallation() const;
    // Whether some installed Codex extension carries its own executable for Linux.
    bool extensionCLIAvailable() const;
    // Throws unless the Python the launcher runs under is 3.9 or later.
    void checkPython() const;

    const EditorSetupLocations& locations() const { return locations_; }

private:
    std::optional<std::string> resourceBytes() const;
    bool installable() const;
    bool launcherCurrent() const;
    bool editorConnected(std::stop_token stop) const;
    hooks::IntegrationOption option(std::string detail, bool on, hooks::GeneratedIntegrationStatus status,
                                    bool canChange, const std::optional<std::string>& expected) const;
    void installLauncher(const std::string& resource) const;

    EditorSetupLocations locations_;
    std::optional<std::string> source_;
    std::string sockets_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace glim::codex
