#include "GlimAdapterCodex/Rollout/CodexScript.hpp"

#include <array>

#include "GlimAdapterCodex/Text/Blanks.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex::CodexScript {

namespace {

constexpr std::array<std::string_view, 8> argumentKeys = {"cmd", "command", "path", "file_path",
                                                          "url", "query",   "q",    "pattern"};

std::optional<std::string> quotedValue(std::string_view text, std::size_t from, char quote) {
    std::string value;
    for (std::size_t index = from; index < text.size(); ++index) {
        const char c = text[index];
        if (c == quote) return value;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++index >= text.size()) return std::nullopt;
        const char escaped = text[index];
        value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
    return std::nullopt;
}

std::optional<std::string> patchFiles(std::string_view region) {
    static const sys::Regex header = sys::Regex::compile(R"(\*\*\* (?:Add|Update|Delete) File: ([^\n\\]+))");
    std::vector<std::string> paths;
    for (const sys::RegexMatch& match : header.searchAll(region).matches) {
        if (std::optional<std::string> path = match.group(1)) paths.push_back(trimmedBlanks(*path));
    }
    if (paths.empty()) return std::nullopt;
    if (paths.size() == 1) return paths.front();
    return paths.front() + " +" + std::to_string(paths.size() - 1);
}

std::optional<std::string> argument(std::string_view region) {
    for (const std::string_view key : argumentKeys) {
        const sys::Regex pattern =
            sys::Regex::compile("(?:\\b|\")" + std::string(key) + "\"?\\s*:\\s*([\"'`])");
        const sys::RegexResult found = pattern.search(region);
        if (!found.match) continue;
        const std::optional<sys::RegexCapture>& quote = found.match->groups.at(0);
        if (!quote) continue;
        std::optional<std::string> value = quotedValue(region, quote->offset + 1, quote->text.front());
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

std::optional<std::string> outputValue(std::string_view line) {
    const std::optional<nlohmann::json> object = json::objectFrom(line);
    if (!object) return std::nullopt;
    const auto output = object->find("output");
    if (output != object->end() && output->is_string()) return output->get<std::string>();
    return std::nullopt;
}

}  // namespace

std::string Call::displayText() const {
    if (!argument) return tool;
    if (tool == "exec_command") return *argument;
    return tool + " " + *argument;
}

std::vector<Call> calls(std::string_view script) {
    static const sys::Regex call = sys::Regex::compile(R"(\btools\.([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    const std::vector<sys::RegexMatch> matches = call.searchAll(script).matches;
    std::vector<Call> result;
    for (std::size_t index = 0; index < matches.size(); ++index) {
        const std::optional<std::string> tool = matches[index].group(1);
        if (!tool) continue;
        const std::size_t start = matches[index].whole.offset + matches[index].whole.text.size();
        const std::size_t end = index + 1 < matches.size() ? matches[index + 1].whole.offset : script.size();
        const std::string_view region = script.substr(start, end - start);
        result.push_back(Call{*tool, *tool == "apply_patch" ? patchFiles(region) : argument(region)});
    }
    return result;
}

std::optional<Summary> summary(std::string_view script) {
    const std::vector<Call> found = calls(script);
    if (found.empty()) return std::nullopt;
    std::string text = found.front().displayText();
    if (found.size() > 1) text += "  (+" + std::to_string(found.size() - 1) + " more)";
    return Summary{found.front(), std::move(text)};
}

std::optional<Outcome> outcome(std::string_view result) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = result.find('\n', start);
        lines.push_back(
            result.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    const std::string_view first = lines.front();
    std::optional<std::string> failure;
    if (first.starts_with("Script error:")) {
        failure = trimmedBlanks(first.substr(13));
        if (failure->empty()) {
            failure = "script error";
            for (std::size_t index = 1; index < lines.size(); ++index) {
                if (!lines[index].empty()) {
                    failure = std::string(lines[index]);
                    break;
                }
            }
        }
    } else if (first == "Script failed") {
        failure = "script failed";
    } else if (first != "Script completed" && !first.starts_with("Script running")) {
        return std::nullopt;
    }
    std::string output;
    bool any = false;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        if (line.starts_with("Wall time ") || line == "Output:") continue;
        std::optional<std::string> replaced;
        if (line.starts_with("{") && line.find("\"output\"") != std::string_view::npos)
            replaced = outputValue(line);
        if (any) output += '\n';
        output += replaced ? *replaced : std::string(line);
        any = true;
    }
    output = sys::trimmed(output);
    if (failure == "script failed") {
        std::string_view rest = output;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            if (!line.empty()) {
                failure = std::string(line);
                break;
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    return Outcome{std::move(output), std::move(failure)};
}

}  // namespace glim::codex::CodexScript
