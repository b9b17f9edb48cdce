#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::claude {

// One Claude Code session's recovery: the failure it answers and where its attempt stands.
struct QuotaRecoveryJob {
    // A job stays open at least this long after it was made, and this long after its due time.
    static constexpr double windowFloor = 86400;
    static constexpr double windowAfterDue = 21600;

    std::string sessionID{};
    std::string failureMarker{};
    // The transcript marker when the job was made; a different one means the conversation moved.
    std::string baseline{};
    std::string kind{};  // "quota" or "transient"
    std::int32_t pid = 0;
    double processStartedAt = 0;
    Date createdAt{};
    Date seriesStartedAt{};
    std::int64_t attempt = 1;
    std::vector<std::string> failedChildren{};
    std::optional<Date> dueAt{};
    std::string phase{};
    std::string detail{};
    std::optional<std::string> messageID{};
    std::optional<Date> attemptedAt{};
    // dueAt is only an upper bound from the limit's period.
    std::optional<bool> dueIsCap{};

    Date windowEnd() const;

    bool operator==(const QuotaRecoveryJob&) const = default;
};

// The recovery state document "claude-code.json".
struct QuotaRecoveryState {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    bool enabled = false;
    std::optional<bool> keepAwake{};
    std::map<std::string, QuotaRecoveryJob> jobs{};

    // Pretty, sorted keys, absent optionals left out, dates as seconds since 2001.
    std::string encoded() const;
    // Throws DecodingError, or RecoveryFailure "Unsupported recovery state version".
    static QuotaRecoveryState decode(std::string_view bytes);

    bool operator==(const QuotaRecoveryState&) const = default;
};

namespace RecoveryPhase {
inline constexpr std::string_view waiting = "waiting";
inline constexpr std::string_view needsReset = "needs-reset";
inline constexpr std::string_view exhausted = "exhausted";
inline constexpr std::string_view sending = "sending";
inline constexpr std::string_view sent = "sent";
inline constexpr std::string_view uncertain = "uncertain";
inline constexpr std::string_view confirmed = "confirmed";
inline constexpr std::string_view failed = "failed";
inline constexpr std::string_view expired = "expired";
inline constexpr std::string_view cancelled = "cancelled";
}  // namespace RecoveryPhase

nlohmann::json toJson(const QuotaRecoveryJob& job);
void fromJson(const nlohmann::json& json, QuotaRecoveryJob& job);
nlohmann::json toJson(const QuotaRecoveryState& state);

}  // namespace glim::claude
