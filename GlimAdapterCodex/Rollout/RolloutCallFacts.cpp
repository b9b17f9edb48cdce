/*
 * Reads single facts out of a tool-call payload or its output text. The functions that need
 * arguments parse the JSON string afresh on each call, so no state is shared and they may be
 * called in any order. Two small scanners walk output text line by line, one for patched files and
 * one for a shell session that still runs.
 */
#include "GlimAdapterCodex/Rollout/RolloutCallFacts.hpp"

#include <array>
#include <charconv>
#include <string_view>
#include <system_error>

#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex::RolloutCallFacts {

namespace {

// None when there are no arguments or they do not parse to an object, so callers need only one
// check before looking up keys.
std::optional<nlohmann::json> argumentsObject(const RolloutPayload& payload) {
    return payload.arguments ? json::objectFrom(*payload.arguments) : std::nullopt;
}

std::optional<std::string> trimmedString(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    std::string text = sys::trimmed(found->get<std::string>());
    if (text.empty()) return std::nullopt;
    return text;
}

std::string trimmedSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool isShellTool(const std::string& name) {
    return name == "exec" || name == "exec_command" || name == "shell" || name == "shell_command" ||
           name == "bash";
}

const std::vector<std::string>& readOnlyTools() {
    static const std::vector<std::string> names{"read_file", "grep",       "glob",
                                                "list_dir",  "view_image", "tool_search"};
    return names;
}

std::optional<std::string> shellCommand(const RolloutPayload& payload) {
    if (!payload.name || !isShellTool(*payload.name)) return std::nullopt;
    const std::optional<nlohmann::json> arguments = argumentsObject(payload);
    if (!arguments) return std::nullopt;
    // "command" is tried only when "cmd" is absent. A "cmd" that is not a string gives none, and
    // so does an array, which callDetail would join.
    auto found = arguments->find("cmd");
    if (found == arguments->end()) found = arguments->find("command");
    if (found == arguments->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> callDetail(const RolloutPayload& payload) {
    if (payload.input && !payload.input->empty()) return payload.input;
    const std::optional<nlohmann::json> arguments = argumentsObject(payload);
    if (!arguments) return std::nullopt;
    // The order is the priority: with both "path" and "query" present, the path is returned. A key
    // whose value is empty or of another type is passed over and the next one is tried.
    static constexpr std::array<std::string_view, 7> keys = {"cmd",       "command", "input", "path",
                                                             "file_path", "query",   "code"};
    for (const std::string_view key : keys) {
        const auto found = arguments->find(key);
        if (found == arguments->end()) continue;
        if (found->is_string() && !found->get<std::string>().empty()) return found->get<std::string>();
        if (!found->is_array() || found->empty()) continue;
        std::string joined;
        // One element that is not a string rejects the whole array, so a half-joined command is
        // never returned. ["git", "status"] gives "git status".
        bool allStrings = true;
        for (const nlohmann::json& word : *found) {
            if (!word.is_string()) {
                allStrings = false;
                break;
            }
            if (!joined.empty()) joined += ' ';
            joined += word.get<std::string>();
        }
        if (allStrings) return joined;
    }
    return std::nullopt;
}

std::optional<std::string> callSummary(const RolloutPayload& payload) {
    const std::optional<nlohmann::json> arguments = argumentsObject(payload);
    if (!arguments) return std::nullopt;
    if (std::optional<std::string> title = trimmedString(*arguments, "title")) return title;
    return trimmedString(*arguments, "completion_summary");
}

std::optional<std::string> argumentsFingerprint(const RolloutPayload& payload) {
    // Raw input is hashed even when empty, unlike in callDetail, where an empty input falls
    // through to the arguments.
    if (payload.input) return fingerprint(*payload.input);
    const std::optional<nlohmann::json> arguments = argumentsObject(payload);
    if (!arguments) return std::nullopt;
    // nlohmann::json keeps its members sorted, so dumping writes them in key order.
    return fingerprint(arguments->dump());
}

std::vector<std::string> patchedPaths(const RolloutPayload& payload) {
    std::vector<std::string> paths;
    if (!payload.stdoutText) return paths;
    std::string_view rest = *payload.stdoutText;
    // Each pass cuts one line off the front; the last line needs no newline. " M src/a.cpp" loses
    // its leading space, splits into "M" and "src/a.cpp", and adds the path. A heading such as
    // "Success. Updated files:" has "Success." as its first word and is skipped.
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        const auto space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view letter = line.substr(0, space);
        if (letter != "A" && letter != "M" && letter != "D") continue;
        paths.push_back(trimmedSpacesAndTabs(line.substr(space + 1)));
    }
    return paths;
}

std::optional<std::int64_t> runningShellSession(std::string_view output) {
    static constexpr std::string_view running = "Process running with session ID ";
    // The first line that starts with the marker decides the result, and later lines are not read
    // after it.
    for (std::string_view rest = output; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.starts_with(running)) continue;
        std::int64_t session = 0;
        const std::string_view digits = line.substr(running.size());
        const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), session);
        // The number must fill the rest of the line, apart from a carriage return: "35359" is
        // taken, "35359x" is not. The end test comes first so that *stop is never read past the
        // text.
        if (error == std::errc{} && stop != digits.data() &&
            (stop == digits.data() + digits.size() || *stop == '\r'))
            return session;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> stdinSession(const RolloutPayload& payload) {
    // An empty optional compares unequal to the name, so a payload without a name returns here
    // too.
    if (payload.name != "write_stdin") return std::nullopt;
    const std::optional<nlohmann::json> arguments = argumentsObject(payload);
    if (!arguments) return std::nullopt;
    const auto found = arguments->find("session_id");
    if (found == arguments->end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

std::optional<std::string> messageToUser(const RolloutPayload& payload) {
    if (payload.name != "send_message_to_user_async") return std::nullopt;
    const std::optional<nlohmann::json> arguments = argumentsObject(payload);
    if (!arguments) return std::nullopt;
    return trimmedString(*arguments, "message");
}

}  // namespace glim::codex::RolloutCallFacts
