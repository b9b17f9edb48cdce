#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

extern char** environ;

namespace glim::agy::testing {

// Stands in for Antigravity running a plugin's hooks: it reads the plugin's hooks.json, takes the
// entries of the event (for PreToolUse only those whose matcher matches the tool), and runs each
// command in the plugin folder with the payload on standard input and the entry's time-out. What
// each command printed, in order.
inline std::vector<std::string> runPluginHooks(const std::string& pluginDirectory, const std::string& event,
                                               const std::string& toolName, const std::string& payload) {
    std::ifstream file(pluginDirectory + "/hooks.json");
    const nlohmann::json hooks = json::parseJson(std::string(std::istreambuf_iterator<char>(file), {}));
    std::vector<nlohmann::json> commands;
    for (const nlohmann::json& entry : hooks.at("glimagents").value(event, nlohmann::json::array())) {
        if (entry.contains("matcher")) {
            const sys::Regex matcher = sys::Regex::compile(entry.at("matcher").get<std::string>());
            if (matcher.search(toolName).outcome != sys::RegexOutcome::matched) continue;
            for (const nlohmann::json& hook : entry.at("hooks")) commands.push_back(hook);
        } else {
            commands.push_back(entry);
        }
    }
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos)
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    variables.erase("GLIMAGENTS_INTERNAL_RUN");
    std::vector<std::string> printed;
    for (const nlohmann::json& command : commands) {
        sys::ProcessOptions options;
        options.arguments = {pluginDirectory + "/" + command.at("command").get<std::string>().substr(2)};
        options.environment = sys::environmentFrom(variables);
        options.workingDirectory = pluginDirectory;
        options.input = sys::InputBytes{payload};
        options.timeLimit = std::chrono::seconds(command.at("timeout").get<int>());
        printed.push_back(sys::runProcess(options).standardOutput);
    }
    return printed;
}

}  // namespace glim::agy::testing
