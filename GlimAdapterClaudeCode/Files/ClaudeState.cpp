/*
 * Turns the text of Claude Code's state file into a usage snapshot. Parsing fills nested
 * structures through the fromJson overloads, and snapshot then chooses between the list of limits
 * and the older pair of windows and gives each limit an identifier, a label and a reset date.
 * Absent usage data, or data that does not decode, gives no snapshot rather than an error. Nothing
 * is kept between calls.
 */
#include "GlimAdapterClaudeCode/Files/ClaudeState.hpp"

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/CaseMapping.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace glim::claude {
namespace {

const HarnessID claudeCode{"claude-code"};

// A missing date and one that does not parse look the same: the limit stays, without a reset time.
std::optional<Date> resetDate(const std::optional<std::string>& text) {
    return text ? ISO8601::parse(*text) : std::nullopt;
}

// "weekly_extra_usage" → "Weekly Extra Usage": words split at white space, each with its first
// letter upper case and the rest lower case.
std::string capitalisedWords(std::string_view kind) {
    std::string result;
    bool wordStart = true;
    sys::forEachScalar(kind, [&](char32_t scalar) {
        // Underscores become spaces before the white-space test, so they both separate words and
        // show as spaces. Separators in a row are all kept.
        if (scalar == U'_') scalar = U' ';
        if (sys::isWhitespaceOrNewline(scalar)) {
            sys::appendUtf8(result, scalar);
            wordStart = true;
            return;
        }
        sys::appendUtf8(result, wordStart ? sys::simpleUppercase(scalar) : sys::simpleLowercase(scalar));
        wordStart = false;
    });
    return result;
}

// The model's display name wins; a scope whose model has none falls back to its surface, which may
// be absent too.
std::optional<std::string> scopeName(const std::optional<ClaudeLimitScope>& scope) {
    if (!scope) return std::nullopt;
    if (scope->model && scope->model->displayName) return scope->model->displayName;
    return scope->surface;
}

UsageLimit legacyLimit(std::string id, std::string label, const ClaudeLegacyLimit& window) {
    return {.id = std::move(id),
            .label = std::move(label),
            .usedPercent = window.utilization,
            .resetsAt = resetDate(window.resetsAt)};
}

}  // namespace

// The index is the limit's place in the reported list. It keeps identifiers apart when two limits
// share kind and name, and a dropped element does not shift those after it. Kind "weekly_scoped"
// with the name "Large" at index 2 gives the label "Large week" and the identifier
// "weekly_scoped:Large:2"; "session" at index 0 without a scope gives "5h" and "session:0".
std::optional<UsageLimit> ClaudeReportedLimit::usageLimit(std::size_t index) const {
    // A percentage that is not finite drops this limit alone; the others in the list are kept.
    if (!std::isfinite(percent)) return std::nullopt;
    const std::optional<std::string> name = scopeName(scope);
    std::string label;
    if (kind == "session") {
        label = "5h";
    } else if (kind == "weekly_all") {
        label = "Week";
    } else if (kind == "weekly_scoped") {
        label = name ? *name + " week" : "Scoped week";
    } else {
        // A kind not known here still gets a readable label made from its own name, so new kinds
        // are shown rather than lost.
        label = capitalisedWords(kind);
    }
    std::string id = name ? fmt::format("{}:{}:{}", kind, *name, index) : fmt::format("{}:{}", kind, index);
    return UsageLimit{.id = std::move(id),
                      .label = std::move(label),
                      .usedPercent = percent,
                      .resetsAt = resetDate(resetsAt)};
}

// Only a DecodingError becomes an empty result; any other exception passes to the caller.
std::optional<ClaudeState> ClaudeState::decode(std::string_view data) {
    try {
        return json::decode<ClaudeState>(json::parseJson(data));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<UsageSnapshot> ClaudeState::usageLimits(std::string_view data) {
    const std::optional<ClaudeState> state = decode(data);
    return state ? state->snapshot() : std::nullopt;
}

// Gives nothing rather than a snapshot without limits, so a caller that receives one can count on
// at least one entry.
std::optional<UsageSnapshot> ClaudeState::snapshot() const {
    if (!cachedUsageUtilization || !cachedUsageUtilization->utilization) return std::nullopt;
    const ClaudeUtilisation& utilisation = *cachedUsageUtilization->utilization;
    std::vector<UsageLimit> result;
    // An empty list counts as absent, and the older windows are used. The two sources are never
    // mixed, which would show the same window twice.
    if (utilisation.limits && !utilisation.limits->empty()) {
        // The list supersedes the older pair even when every element of it is dropped.
        for (std::size_t index = 0; index < utilisation.limits->size(); ++index) {
            if (auto limit = (*utilisation.limits)[index].usageLimit(index))
                result.push_back(std::move(*limit));
        }
    } else {
        // These identifiers are fixed and carry no index, since each window occurs at most once.
        if (utilisation.fiveHour) result.push_back(legacyLimit("five_hour", "5h", *utilisation.fiveHour));
        if (utilisation.sevenDay) result.push_back(legacyLimit("seven_day", "Week", *utilisation.sevenDay));
    }
    if (result.empty()) return std::nullopt;
    // The time is when Claude Code fetched the figures, not when they were read here, so old
    // figures keep their age. It is stored in milliseconds, and dividing by 1000.0 keeps the
    // fraction: 1,700,000,000,500 becomes 1,700,000,000.5 seconds.
    return UsageSnapshot{.harness = claudeCode,
                         .limits = std::move(result),
                         .updatedAt = Date::fromUnixSeconds(cachedUsageUtilization->fetchedAtMs / 1000.0)};
}

void fromJson(const nlohmann::json& json, ClaudeLimitModel& model) {
    model.displayName = json::optional<std::string>(json, "display_name");
}

void fromJson(const nlohmann::json& json, ClaudeLimitScope& scope) {
    scope.model = json::optional<ClaudeLimitModel>(json, "model");
    scope.surface = json::optional<std::string>(json, "surface");
}

// Kind and percentage are required because label, identifier and value are made from them; scope
// and reset time only refine the result.
void fromJson(const nlohmann::json& json, ClaudeReportedLimit& limit) {
    limit.kind = json::required<std::string>(json, "kind");
    limit.percent = json::required<double>(json, "percent");
    limit.scope = json::optional<ClaudeLimitScope>(json, "scope");
    limit.resetsAt = json::optional<std::string>(json, "resets_at");
}

void fromJson(const nlohmann::json& json, ClaudeLegacyLimit& limit) {
    limit.utilization = json::required<double>(json, "utilization");
    limit.resetsAt = json::optional<std::string>(json, "resets_at");
}

void fromJson(const nlohmann::json& json, ClaudeUtilisation& utilisation) {
    utilisation.fiveHour = json::optional<ClaudeLegacyLimit>(json, "five_hour");
    utilisation.sevenDay = json::optional<ClaudeLegacyLimit>(json, "seven_day");
    utilisation.limits = json::optional<std::vector<ClaudeReportedLimit>>(json, "limits");
}

// The utilisation may be missing beside a fetch time; snapshot checks for that before it uses
// either.
void fromJson(const nlohmann::json& json, ClaudeCachedUsage& usage) {
    usage.fetchedAtMs = json::required<double>(json, "fetchedAtMs");
    usage.utilization = json::optional<ClaudeUtilisation>(json, "utilization");
}

// The root of the decoding: only this key of the state file is read, so its other contents do not
// matter here.
void fromJson(const nlohmann::json& json, ClaudeState& state) {
    state.cachedUsageUtilization = json::optional<ClaudeCachedUsage>(json, "cachedUsageUtilization");
}

}  // namespace glim::claude
