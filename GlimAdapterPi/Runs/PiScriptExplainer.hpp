#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimAdapterPi/Runs/PiModel.hpp"
#include "GlimAdapterPi/Runs/PiWatchCatalogue.hpp"
#include "GlimCore/Adapters/CLIRelease.hpp"
#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimCore/Watch/WatchLetterRequest.hpp"

// pi's own runs: explaining a script (print mode) and, through the embedded extension watch.mjs,
// writing a Watch letter or listing the models a letter may use (RPC mode). Every run is offline,
// saves no session and loads no tools, skills, templates, context files or themes, runs in a fresh
// private directory that is removed afterwards, and only after the version check: a release below
// the purpose's minimum is refused in words, and one outside the tested list is first proved
// tool-free by the isolation probe. Nothing here keeps state.
namespace glim::pi::PiScriptExplainer {

using Environment = std::map<std::string, std::string>;

enum class Purpose { explain, watch, listing };

inline constexpr std::string_view runDirectoryPrefix = "glim-pi-explain-";
inline constexpr std::string_view shell = "/bin/sh";
inline constexpr std::string_view trampoline = "cd -- \"$1\" || exit 1; shift; exec \"$@\"";
inline constexpr std::string_view extensionFileName = "watch.mjs";
inline constexpr std::string_view versionTimeoutText = "pi did not respond to the CLI version check.";
inline constexpr std::string_view preparationFailedText = "Could not prepare the explanation process.";

// The text of watch.mjs, byte for byte.
std::string_view watchExtension();

// The least release and the releases run without the isolation probe.
CLIRelease minimumRelease(Purpose purpose);
std::vector<std::string_view> verifiedVersions(Purpose purpose);
// "Update to pi CLI 1.8.0 or later for Watch."
std::string updateText(Purpose purpose);

// The environment with PATH led by the directory of the node pi should use: on PATH, beside pi,
// in NVM_BIN, nvm's "current", then nvm's versions newest first. Unchanged when none is found.
Environment nodeEnvironment(const std::string& executable, Environment environment);
// nodeEnvironment without NODE_OPTIONS and NODE_PATH, marked as our own run, telemetry off.
Environment runEnvironment(const std::string& executable, Environment environment);

// The version text of a `--version` run: standard output when it holds text once trimmed, else
// standard error (pi prints it there when its input is not a terminal).
std::string versionText(const ScriptExplainRunner::Outputs& outputs);
// How long pi has to answer `--version` unless `adapterSettings.pi.versionCheckSeconds` says
// otherwise: node starts pi, which a loaded machine makes slow.
inline constexpr double defaultVersionCheckSeconds = 10;

// Asks pi for its version within `versionCheckSeconds` and 128,000 bytes. Throws versionTimeoutText
// for a time-out or unreadable output and the runner's other failures unchanged.
std::string readVersion(const std::string& executable, const Environment& environment, std::stop_token stop,
                        double versionCheckSeconds = defaultVersionCheckSeconds);

// The arguments of /bin/sh for one run. The two flags that only newer releases know are added for
// a release at or above the purpose's minimum. Watch runs and listings first write watch.mjs into
// the run directory (atomically; the file error is thrown).
std::vector<std::string> runArguments(const std::string& executable, const std::string& runDirectory,
                                      const std::optional<PiModel>& model, Purpose purpose,
                                      const CLIRelease& release);

struct Invocation {
    std::string executable;  // /bin/sh
    std::vector<std::string> arguments;
    Environment environment;
    std::string runDirectory;
};

// Environment, version check, minimum, isolation probe, cancellation, run directory, arguments,
// body, removal, in that order. The directory goes whichever way the body ends.
void withIsolatedRun(const std::string& executable, const Environment& environment,
                     const std::optional<PiModel>& model, Purpose purpose,
                     const std::function<void(const Invocation&)>& body, std::stop_token stop,
                     double versionCheckSeconds = defaultVersionCheckSeconds);

ScriptExplanation explain(const ScriptSource& script, const std::string& executable,
                          const Environment& environment, const PiModel& model, std::stop_token stop,
                          double versionCheckSeconds = defaultVersionCheckSeconds);

// The standard output of a model listing: no model arguments, 8 s, 2 MiB, no input.
std::string listModels(const std::string& executable, const Environment& environment, std::stop_token stop,
                       double versionCheckSeconds = defaultVersionCheckSeconds);

// Asks watch.mjs which models a letter run can reach. Throws AdapterError::io with
// unreadableCatalogueText or noModelsText, and the listing's errors unchanged.
PiWatchCatalogue watchCatalogue(const std::string& executable, const Environment& environment,
                                const std::optional<PiModel>& requested, std::stop_token stop,
                                double versionCheckSeconds = defaultVersionCheckSeconds);

// The letter body: calls beforeRun once, then writes the letter through the prepared run in 30 s.
WatchLetter writeLetter(const Invocation& invocation, const WatchLetterRequest& request,
                        const HarnessIdentity& watcher, const std::optional<std::string>& handoff,
                        const PiModel& model, const std::function<void()>& beforeRun, std::stop_token stop);

}  // namespace glim::pi::PiScriptExplainer
