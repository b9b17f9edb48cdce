#pragma once

#include "GlimCore/Usage/UsageSnapshot.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The part of Claude Code's global state file that holds the account's cached usage limits.
// Decoded only, never written; keys not named here are ignored.
namespace glim::claude {

struct ClaudeLimitModel {
    std::optional<std::string> displayName{};

    bool operator==(const ClaudeLimitModel&) const = default;
};

struct ClaudeLimitScope {
    std::optional<ClaudeLimitModel> model{};
    std::optional<std::string> surface{};

    bool operator==(const ClaudeLimitScope&) const = default;
};

// One limit of the newer list form.
struct ClaudeReportedLimit {
    std::string kind{};  // "session", "weekly_all", "weekly_scoped" or a kind not known yet
    double percent = 0;
    std::optional<std::string> resetsAt{};  // ISO-8601 text
    std::optional<ClaudeLimitScope> scope{};

    // Nothing when the percent is not finite. `index` is the limit's place in its array,
    // counting the limits that are dropped.
    std::optional<UsageLimit> usageLimit(std::size_t index) const;

    bool operator==(const ClaudeReportedLimit&) const = default;
};

// One window of the older fixed pair.
struct ClaudeLegacyLimit {
    double utilization = 0;
    std::optional<std::string> resetsAt{};

    bool operator==(const ClaudeLegacyLimit&) const = default;
};

struct ClaudeUtilisation {
    std::optional<ClaudeLegacyLimit> fiveHour{};
    std::optional<ClaudeLegacyLimit> sevenDay{};
    std::optional<std::vector<ClaudeReportedLimit>> limits{};

    bool operator==(const ClaudeUtilisation&) const = default;
};

struct ClaudeCachedUsage {
    double fetchedAtMs = 0;  // milliseconds since 1970-01-01Z
    std::optional<ClaudeUtilisation> utilization{};

    bool operator==(const ClaudeCachedUsage&) const = default;
};

struct ClaudeState {
    std::optional<ClaudeCachedUsage> cachedUsageUtilization{};

    // Nothing when the bytes are not JSON or do not have this shape: a key of the wrong type
    // fails the whole decode.
    static std::optional<ClaudeState> decode(std::string_view data);
    // The usage snapshot of a state file's bytes, or nothing; throws nothing.
    static std::optional<UsageSnapshot> usageLimits(std::string_view data);

    // Nothing unless at least one limit results.
    std::optional<UsageSnapshot> snapshot() const;

    bool operator==(const ClaudeState&) const = default;
};

void fromJson(const nlohmann::json& json, ClaudeLimitModel& model);
void fromJson(const nlohmann::json& json, ClaudeLimitScope& scope);
void fromJson(const nlohmann::json& json, ClaudeReportedLimit& limit);
void fromJson(const nlohmann::json& json, ClaudeLegacyLimit& limit);
void fromJson(const nlohmann::json& json, ClaudeUtilisation& utilisation);
void fromJson(const nlohmann::json& json, ClaudeCachedUsage& usage);
void fromJson(const nlohmann::json& json, ClaudeState& state);

}  // namespace glim::claude
