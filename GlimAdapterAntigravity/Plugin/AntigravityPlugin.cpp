/*
 * Builds the plugin's files in memory and reads back the state of an installed copy. files puts
 * the hook entries into hooks.json and makes a shim for each, with approvalsOn deciding about the
 * PreToolUse entry and its shim together. holdsToolCalls and isDisabled load JSON through readJSON
 * and walk it with member, so a missing or mistyped step ends in false.
 */
#include "GlimAdapterAntigravity/Plugin/AntigravityPlugin.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Hooks/AntigravityHoldPolicy.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/PluginInstaller.hpp"
#include "GlimHookTransport/Setup/PluginShim.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"

namespace glim::agy::AntigravityPlugin {

namespace {

constexpr std::string_view dialect = "antigravity";
constexpr std::string_view sessionStart = "glim-session-start";
constexpr std::string_view stop = "glim-stop";
// runsPreToolShim spells this name out again as "./glim-pre-tool". Changing only one of them makes
// holdsToolCalls answer false for a fresh install.
constexpr std::string_view preTool = "glim-pre-tool";
constexpr int sessionStartTimeout = 5;
constexpr int stopTimeout = 10;
// Within it the relay gives up after its own 90 s and prints its fallback.
constexpr int preToolTimeout = 120;
constexpr int manifestGenerator = 1;

// Nothing when the file is missing, unreadable, no regular file (said once in the log) or no JSON.
std::optional<nlohmann::json> readJSON(const std::string& path) {
    try {
        return json::parseJson(sys::readFile(path, largestReadFile));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Gives null for a missing key and for a value that is no object, so lookups can be chained. The
// pointer leads into the given object and is valid only while that lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool runsPreToolShim(const nlohmann::json& entry) {
    const nlohmann::json* matcher = member(entry, "matcher");
    const nlohmann::json* hooks = member(entry, "hooks");
    // The matcher must equal today's text exactly. An entry written with another set of tools does
    // not count as holding calls.
    if (!matcher || !matcher->is_string() ||
        matcher->get<std::string>() != AntigravityHoldPolicy::hookMatcher())
        return false;
    if (!hooks || !hooks->is_array()) return false;
    for (const nlohmann::json& hook : *hooks) {
        const nlohmann::json* command = member(hook, "command");
        if (!hook.empty() && command && command->is_string() &&
            command->get<std::string>() == "./glim-pre-tool")
            return true;
    }
    return false;
}

// The hook entries run the shim by its path, "./<name>", so the file needs its executable bit.
hooks::PluginFile shim(std::string_view name, const sys::Url& relay, const sys::Url& spool,
                       const std::optional<sys::Url>& socket,
                       const hooks::PluginShim::Expectation& expectation, std::string_view fallback) {
    return hooks::PluginFile{
        .path = std::string(name),
        .contents = hooks::PluginShim::script(relay, dialect, spool, socket, expectation, fallback),
        .executable = true};
}

}  // namespace

std::string hookEntry(std::string_view name, int timeoutSeconds) {
    // Doubled braces are fmt's escape for single ones. The name goes in as it stands, so it must
    // need no JSON escaping.
    return fmt::format(R"({{"type":"command","command":"./{}","timeout":{}}})", name, timeoutSeconds);
}

std::vector<hooks::PluginFile> files(const sys::Url& relay, const sys::Url& spool, const sys::Url& socket,
                                     bool approvalsOn) {
    // Each entry is one key with its array, without a trailing comma; the join below puts the
    // commas in, so a conditional entry leaves none behind.
    std::vector<std::string> entries = {
        fmt::format(R"("SessionStart":[{}])", hookEntry(sessionStart, sessionStartTimeout)),
        fmt::format(R"("Stop":[{}])", hookEntry(stop, stopTimeout)),
    };
    if (approvalsOn) {
        entries.push_back(fmt::format(R"("PreToolUse":[{{"matcher":"{}","hooks":[{}]}}])",
                                      AntigravityHoldPolicy::hookMatcher(),
                                      hookEntry(preTool, preToolTimeout)));
    }
    // The session-start shim gets no socket, only the spool. The stop and pre-tool shims get both.
    std::vector<hooks::PluginFile> plugin = {
        {.path = "plugin.json",
         .contents = fmt::format(
             R"({{"name":"Glimagents","description":"Shows this agent's activity in Glimagents.","homepage":"{}"}})"
             "\n",
             homepage)},
        {.path = "hooks.json",
         .contents = fmt::format(R"({{"glimagents":{{{}}}}})"
                                 "\n",
                                 fmt::join(entries, ","))},
        shim(sessionStart, relay, spool, std::nullopt, hooks::PluginShim::Object{}, "{}"),
        shim(stop, relay, spool, socket, hooks::PluginShim::Object{}, "{}"),
    };
    // Same condition as for the hook entry above: without the shim, hooks.json would name a script
    // that does not exist.
    if (approvalsOn) {
        plugin.push_back(shim(preTool, relay, spool, socket,
                              hooks::PluginShim::Decision{.values = {"auto_approve", "ask", "force_ask"},
                                                          .reasonFor = {"deny"}},
                              R"({"decision":"ask"})"));
    }
    plugin.push_back(hooks::PluginInstaller::manifestFile(relay, manifestGenerator));
    return plugin;
}

bool holdsToolCalls(const std::string& pluginDirectory) {
    // Owns the parsed document that the pointers below lead into, so it must stay alive until the
    // loop ends.
    const std::optional<nlohmann::json> hooksFile =
        readJSON(appendingPathComponent(pluginDirectory, "hooks.json"));
    if (!hooksFile || !hooksFile->is_object()) return false;
    const nlohmann::json* ours = member(*hooksFile, "glimagents");
    const nlohmann::json* gate = ours ? member(*ours, "PreToolUse") : nullptr;
    if (!gate || !gate->is_array()) return false;
    for (const nlohmann::json& entry : *gate) {
        if (!runsPreToolShim(entry)) continue;
        const std::string shimPath = appendingPathComponent(pluginDirectory, preTool);
        // The first matching entry settles the answer; a hook whose script cannot be executed
        // holds nothing.
        return sys::access(shimPath, X_OK);
    }
    return false;
}

bool isDisabled(std::string_view pluginName, const std::string& configurationPath) {
    const std::optional<nlohmann::json> configuration = readJSON(configurationPath);
    if (!configuration) return false;
    const nlohmann::json* plugins = member(*configuration, "plugins");
    // The copy supplies the terminating null that a string_view does not promise, and it lives
    // until the lookup is done.
    const nlohmann::json* ours = plugins ? member(*plugins, std::string(pluginName).c_str()) : nullptr;
    const nlohmann::json* enabled = ours ? member(*ours, "enabled") : nullptr;
    // Only a real boolean false counts: {"enabled":"false"} is text and leaves the plugin counted
    // as enabled.
    return enabled && enabled->is_boolean() && !enabled->get<bool>();
}

std::string displayPath(std::string_view path) {
    const std::string home = sys::standardizePath(homeDirectoryPath());
    const std::string standardized = sys::standardizePath(path);
    // The added slash keeps siblings apart: with home "/Users/me", "/Users/me/x" becomes "~/x" but
    // "/Users/meg" stays whole. A home of "/" is left out so that the root is not shown as "~".
    if (home != "/" && (standardized == home || standardized.starts_with(home + "/")))
        return "~" + standardized.substr(home.size());
    return standardized;
}

std::string summary(const std::string& pluginDirectory, bool approvalsOn) {
    // approvalsOn must be the value given to files, or the text would promise holding that the
    // installed hooks do not do.
    return fmt::format(
        "Installs the Glimagents plugin into Antigravity ({}). {}", displayPath(pluginDirectory),
        approvalsOn ? "It reports session starts and ends to Glimagents, and holds the tool calls you "
                      "choose until you answer in Glimagents. If Glimagents does not answer, "
                      "Antigravity asks you itself."
                    : "It reports session starts and ends to Glimagents and never blocks Antigravity.");
}

}  // namespace glim::agy::AntigravityPlugin
