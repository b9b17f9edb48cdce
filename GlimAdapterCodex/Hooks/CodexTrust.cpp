/*
 * Works out, from hooks.json and config.toml, whether Codex will run the relay hooks, and says
 * what the user should do if not. hookTrust drives it: expectedHandlers derives one key per relay
 * command in hooks.json, trustRecords reads the trust tables of config.toml under the same keys,
 * and the two are matched by exact string comparison. Both sides must therefore spell path, event,
 * group and handler alike. The functions share no mutable state, and the files are read afresh on
 * each call. trustGuide stands apart and only builds the instructions.
 */
#include "GlimAdapterCodex/Hooks/CodexTrust.hpp"

#include <sys/stat.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "GlimAdapterCodex/Text/Blanks.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::codex::CodexTrust {

namespace {

// Both files are a few kilobytes; a larger one is not read.
constexpr std::size_t settingsLimit = 16 * 1024 * 1024;
constexpr std::string_view trustHeader = "[hooks.state.";
constexpr std::string_view closing =
    "Open Settings → Hooks in the Codex app or type /hooks in the Codex terminal session. Review and trust "
    "the Glimagents hooks, then start a fresh session.";

// Event names as hooks.json spells them, beside the spelling used inside trust keys. An event
// missing here gets no key, so expectedHandlers passes over its handlers.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> eventKeys = {{
    {"PreToolUse", "pre_tool_use"},
    {"PermissionRequest", "permission_request"},
    {"PostToolUse", "post_tool_use"},
    {"PreCompact", "pre_compact"},
    {"PostCompact", "post_compact"},
    {"SessionStart", "session_start"},
    {"SessionEnd", "session_end"},
    {"UserPromptSubmit", "user_prompt_submit"},
    {"SubagentStart", "subagent_start"},
    {"SubagentStop", "subagent_stop"},
    {"Stop", "stop"},
    {"Interrupt", "interrupt"},
}};

// Lines at every line break TOML readers and Unicode know, the empty ones dropped.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    std::string current;
    // The emptiness test runs before trimming, so a line made of blanks still gets in here and is
    // removed by the erase_if below. With "\r\n" the second break finds nothing collected and adds
    // no line.
    auto end = [&] {
        if (!current.empty()) result.push_back(trimmedBlanks(current));
        current.clear();
    };
    for (std::size_t offset = 0; offset < text.size();) {
        const sys::DecodedScalar decoded = sys::decodeScalar(text, offset);
        const char32_t c = decoded.scalar;
        const bool lineBreak = c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' ||
                               c == U'\u2028' || c == U'\u2029';
        if (lineBreak) {
            end();
        } else {
            current.append(text.substr(offset, decoded.length));
        }
        offset += decoded.length;
    }
    // The last line may have no break after it and would be lost without this call.
    end();
    std::erase_if(result, [](const std::string& line) { return line.empty(); });
    return result;
}

// Needs the same quote character at both ends, so a lone quote or a mixed pair gives none, while
// two adjacent quotes give an empty string. What lies between is returned as written, escapes
// included.
std::optional<std::string> unquoted(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    const char first = text.front();
    if ((first != '"' && first != '\'') || text.back() != first) return std::nullopt;
    return std::string(text.substr(1, text.size() - 2));
}

// None when the file cannot be examined; hookTrust then leaves out its comparison of times.
std::optional<std::int64_t> modificationNanoseconds(const std::string& path) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(path);
    if (!info) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(info->modificationTime.time_since_epoch())
        .count();
}

// The set makes the names sorted and free of duplicates, so Stop and PreToolUse read "PreToolUse,
// Stop" however many handlers each has.
std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// One relay handler that needs a trust record: the event is for messages to the user, the key for
// the lookup.
struct Expected {
    std::string event;
    std::string key;
};

// True for an empty array, false for anything that is not an array.
bool allObjects(const nlohmann::json& list) {
    if (!list.is_array()) return false;
    for (const nlohmann::json& element : list) {
        if (!element.is_object()) return false;
    }
    return true;
}

// Builds keys from positions in the file, so groups and handlers that are skipped still count. A
// relay command that comes first in the second PreToolUse group of /h/hooks.json gets
// "/h/hooks.json:pre_tool_use:1:0". One element that is not an object rules out its whole list.
std::vector<Expected> expectedHandlers(const nlohmann::json& events, const std::string& hooksPath) {
    std::vector<Expected> expected;
    for (const auto& [event, groups] : events.items()) {
        const std::optional<std::string> key = eventKey(event);
        if (!key || !allObjects(groups)) continue;
        for (std::size_t group = 0; group < groups.size(); ++group) {
            const nlohmann::json& entry = groups[group];
            const auto handlers = entry.find("hooks");
            if (entry.empty() || handlers == entry.end() || !allObjects(*handlers)) continue;
            for (std::size_t handler = 0; handler < handlers->size(); ++handler) {
                const nlohmann::json& command = (*handlers)[handler];
                // Only commands containing "hook-relay" with a space on both sides count as ours;
                // hooks the user added for other programs are never reported.
                const auto text = command.find("command");
                if (command.empty() || text == command.end() || !text->is_string() ||
                    text->get<std::string>().find(" hook-relay ") == std::string::npos)
                    continue;
                expected.push_back(Expected{event, hooksPath + ":" + *key + ":" + std::to_string(group) +
                                                       ":" + std::to_string(handler)});
            }
        }
    }
    return expected;
}

}  // namespace

std::optional<std::string> eventKey(std::string_view event) {
    for (const auto& [name, key] : eventKeys) {
        if (name == event) return std::string(key);
    }
    return std::nullopt;
}

std::optional<std::string> quotedValue(std::string_view line) {
    const std::size_t equals = line.find('=');
    // An "=" that ends the line has no value after it, so the result is none.
    if (equals == std::string_view::npos || equals + 1 >= line.size()) return std::nullopt;
    return unquoted(trimmedBlanks(line.substr(equals + 1)));
}

// Walks the lines with the open table in `current`; while that is empty, settings are ignored. A
// header alone creates a record, which hookTrust takes as a sign that a review happened. A
// repeated header keeps the values already read.
std::map<std::string, Record> trustRecords(std::string_view configuration) {
    std::map<std::string, Record> records;
    std::optional<std::string> current;
    for (const std::string& line : lines(configuration)) {
        if (line.starts_with(trustHeader) && line.ends_with("]") && line.size() > trustHeader.size()) {
            // Cuts off the prefix and the final bracket. For [hooks.state."a:stop:0:0"] that is 26
            // characters less 13 and 1, leaving the 12 of the quoted key. An unquoted key empties
            // `current`, so the lines below it are skipped.
            const std::string_view inner =
                std::string_view(line).substr(trustHeader.size(), line.size() - trustHeader.size() - 1);
            current = unquoted(inner);
            if (current) records.try_emplace(*current);
            continue;
        }
        if (line.starts_with("[")) {
            current.reset();
            continue;
        }
        if (!current) continue;
        Record& record = records[*current];
        if (line.starts_with("trusted_hash")) {
            // An unquoted value leaves the hash as it was, so a record without a quoted hash stays
            // untrusted.
            if (std::optional<std::string> hash = quotedValue(line)) record.hash = std::move(hash);
        } else if (line.starts_with("enabled")) {
            const std::size_t equals = line.find('=');
            const std::string_view value = equals == std::string::npos
                                               ? std::string_view(line)
                                               : std::string_view(line).substr(equals + 1);
            record.enabled = trimmedBlanks(value) == "true";
        }
    }
    return records;
}

// The checks run from the most basic to the most specific, and the first that applies decides the
// answer: no hooks, no configuration, never reviewed, changed since, disabled, untrusted,
// recorded.
hooks::HookTrustState hookTrust(const std::string& hooksPath, const std::string& configurationPath) {
    // The keys use the standardized path, while reading and messages use the path as given.
    const std::string standardized = sys::standardizePath(hooksPath);
    nlohmann::json document;
    try {
        // A missing file and malformed JSON both end as a null document and lead to the advice to
        // install the hooks. A path that is not a regular file has its own handler, which must
        // come first because handlers are tried in order.
        document = json::parseJson(sys::readFile(hooksPath, settingsLimit));
    } catch (const sys::NotRegularFileError& refusal) {
        return hooks::HookTrustUnknown{std::string(refusal.what()) + "."};
    } catch (const std::exception&) {
        document = nullptr;
    }
    const nlohmann::json* events = nullptr;
    if (document.is_object()) {
        const auto found = document.find("hooks");
        if (found != document.end() && found->is_object()) events = &*found;
    }
    if (!events) return hooks::HookTrustUnknown{"Install Codex hooks first, then review them with /hooks."};
    const std::vector<Expected> expected = expectedHandlers(*events, standardized);
    if (expected.empty()) {
        return hooks::HookTrustUnknown{"No Glim hook handlers were found in " + hooksPath + "."};
    }
    std::optional<std::string> configuration;
    try {
        configuration = sys::readFile(configurationPath, settingsLimit);
    } catch (const sys::NotRegularFileError& refusal) {
        return hooks::HookTrustUnknown{std::string(refusal.what()) + "."};
    } catch (const std::exception&) {
        configuration.reset();
    }
    // An absent or unreadable configuration holds no trust, so the answer is a request for review
    // and not "unknown".
    if (!configuration || !sys::isValidUtf8(*configuration)) {
        return hooks::HookTrustReviewRequired{"Codex is waiting for your review. " + std::string(closing)};
    }
    const std::map<std::string, Record> records = trustRecords(*configuration);
    std::set<std::string> untrusted;
    std::set<std::string> disabled;
    bool everReviewed = false;
    for (const Expected& handler : expected) {
        const auto record = records.find(handler.key);
        if (record == records.end() || !record->second.hash) untrusted.insert(handler.event);
        // An unset `enabled` does not compare equal to false, so a record without that line is not
        // disabled. A handler can land in both sets.
        if (record != records.end() && record->second.enabled == false) disabled.insert(handler.event);
        everReviewed = everReviewed || record != records.end();
    }
    // A first install writes the hooks after the configuration, with nothing of them reviewed yet:
    // Codex lists every one as new, not as changed.
    if (!everReviewed) {
        return hooks::HookTrustReviewRequired{"Not trusted yet: " + joined(untrusted) + ". " +
                                              std::string(closing)};
    }
    const std::optional<std::int64_t> hooksChanged = modificationNanoseconds(hooksPath);
    const std::optional<std::int64_t> configurationChanged = modificationNanoseconds(configurationPath);
    // Only a strictly later hooks file counts as changed; equal times pass. If either time is
    // unknown, the check is skipped.
    if (hooksChanged && configurationChanged && *hooksChanged > *configurationChanged) {
        return hooks::HookTrustReviewRequired{"The hook definitions changed after trust was last recorded. " +
                                              std::string(closing)};
    }
    if (!disabled.empty()) {
        return hooks::HookTrustReviewRequired{"Disabled Glim hooks: " + joined(disabled) +
                                              ". Enable the hooks you want to use. " + std::string(closing)};
    }
    if (!untrusted.empty()) {
        return hooks::HookTrustReviewRequired{"Not trusted: " + joined(untrusted) + ". " +
                                              std::string(closing)};
    }
    // The number counts handlers, not events: two relay commands under Stop count as two.
    return hooks::HookTrustRecorded{"Codex has trust records for all " + std::to_string(expected.size()) +
                                    " Glim hooks."};
}

// Both routes end in the same review step, so its wording is built once.
hooks::HookTrustGuide trustGuide(const std::string& relay) {
    const std::string review =
        "Review the commands that use " + relay + ". Enable and trust only the hooks you recognize.";
    return hooks::HookTrustGuide{
        std::string(reviewSentence),
        {hooks::HookTrustGuide::Route{
             "Codex app",
             {"In the Codex app, open Settings → Hooks. If Hooks is missing, use the Terminal steps.",
              review}},
         hooks::HookTrustGuide::Route{
             "Terminal",
             {"Open Terminal and run codex. At the Codex prompt, type /hooks and press Return.", review}}}};
}

}  // namespace glim::codex::CodexTrust
