#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimHookTransport/Setup/PluginFile.hpp"
#include "GlimSystem/Url/Url.hpp"

// The plugin this program writes into Antigravity's plugins folder: a manifest, a hooks file and
// /bin/sh shims that run the relay with the Antigravity dialect. Antigravity's own files are only
// read; nothing here writes.
namespace glim::agy::AntigravityPlugin {

// Under the reserved ".invalid" domain, so the manifest never points anywhere real.
inline constexpr std::string_view homepage = "https://glimagents.invalid/";
// Antigravity's own files are small; anything larger is not one.
inline constexpr std::size_t largestReadFile = 16 * 1024 * 1024;

// {"type":"command","command":"./<name>","timeout":<seconds>}
std::string hookEntry(std::string_view name, int timeoutSeconds);

// plugin.json, hooks.json, glim-session-start, glim-stop, glim-pre-tool (only with approvals on)
// and the installer's manifest, in that order. Throws AdapterError::io as PluginShim::script does.
std::vector<hooks::PluginFile> files(const sys::Url& relay, const sys::Url& spool, const sys::Url& socket,
                                     bool approvalsOn);

// Whether the installed hooks.json holds calls with today's matcher and its shim is executable.
// False on any read or parse failure.
bool holdsToolCalls(const std::string& pluginDirectory);

// Only "plugins" → <name> → "enabled": false in Antigravity's config.json; false on any failure.
bool isDisabled(std::string_view pluginName, const std::string& configurationPath);

// The path with the home directory shown as "~".
std::string displayPath(std::string_view path);

// What installing does, as the setup page says it.
std::string summary(const std::string& pluginDirectory, bool approvalsOn);

// The note when Antigravity has the plugin turned off.
inline constexpr std::string_view enableNote =
    "Enable the Glimagents plugin in Antigravity \xE2\x80\xBA Customizations.";

}  // namespace glim::agy::AntigravityPlugin
