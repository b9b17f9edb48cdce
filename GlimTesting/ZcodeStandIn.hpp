#pragma once

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimSystem/Process/Process.hpp"

extern char** environ;

namespace glim::testing {

// What ZCode does with the hooks of its config.json, as far as the adapter relies on it: while
// hooks.enabled is true, every entry of an event's groups under hooks.events is run as written,
// the program with its argument list and no shell, the payload as JSON on standard input, and the
// run killed once its timeoutMs has passed. ZCode itself is not available to test against.
class ZcodeStandIn {
public:
    struct Run {
        std::string output;
        bool timedOut = false;
        int exitCode = -1;
    };

    explicit ZcodeStandIn(std::string configPath) : configPath_(std::move(configPath)) {}

    // The runs of the event's entries in order; none while the hooks are switched off.
    std::vector<Run> fire(const nlohmann::json& payload) const {
        std::ifstream file(configPath_);
        const nlohmann::json config = nlohmann::json::parse(file, nullptr, false);
        if (!config.is_object()) return {};
        const nlohmann::json* hooks = member(config, "hooks");
        if (!hooks || !hooks->is_object()) return {};
        const nlohmann::json* enabled = member(*hooks, "enabled");
        if (!enabled || *enabled != true) return {};
        const nlohmann::json* events = member(*hooks, "events");
        if (!events || !events->is_object()) return {};
        const nlohmann::json* groups = member(*events, payload.at("hook_event_name").get<std::string>());
        if (!groups || !groups->is_array()) return {};
        std::vector<Run> runs;
        for (const nlohmann::json& group : *groups) {
            const nlohmann::json* entries = member(group, "hooks");
            if (!entries || !entries->is_array()) continue;
            for (const nlohmann::json& entry : *entries) runs.push_back(run(entry, payload));
        }
        return runs;
    }

private:
    static const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
        if (!object.is_object()) return nullptr;
        const auto found = object.find(key);
        return found == object.end() ? nullptr : &*found;
    }

    static std::vector<std::string> environment() {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string_view::npos)
                variables.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
        variables.erase("GLIMAGENTS_INTERNAL_RUN");
        return sys::environmentFrom(variables);
    }

    static Run run(const nlohmann::json& entry, const nlohmann::json& payload) {
        sys::ProcessOptions options;
        options.arguments = {entry.at("command").get<std::string>()};
        for (const nlohmann::json& argument : entry.at("args"))
            options.arguments.push_back(argument.get<std::string>());
        options.environment = environment();
        options.input = sys::InputBytes{payload.dump()};
        options.timeLimit = std::chrono::milliseconds(entry.at("timeoutMs").get<long long>());
        const sys::ProcessResult result = sys::runProcess(options);
        Run done{.output = result.standardOutput, .timedOut = result.timedOut};
        if (result.status.kind == sys::ExitStatus::Kind::exited) done.exitCode = result.status.value;
        return done;
    }

    std::string configPath_;
};

}  // namespace glim::testing
