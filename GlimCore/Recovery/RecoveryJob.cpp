/*
 * Answers phase and time-window questions about a recovery job and maps jobs and the whole state
 * to and from JSON. Phases are compared and stored as text, so a text that matches no known phase
 * passes through a read and a write unchanged. Field names must agree within each toJson and
 * fromJson pair.
 */
#include "GlimCore/Recovery/RecoveryJob.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {
namespace {

constexpr double seriesLength = 86'400;
constexpr double windowAfterDue = 21'600;

}  // namespace

bool RecoveryJob::isIn(RecoveryJobSnapshot::Phase candidate) const {
    return phase == toString(candidate);
}

bool RecoveryJob::isScheduled() const {
    return isIn(RecoveryJobSnapshot::Phase::waiting) || isIn(RecoveryJobSnapshot::Phase::needsReset);
}

Date RecoveryJob::windowEnd() const {
    // A job due 10 hours into its series keeps the 24-hour end, because 10 + 6 = 16 is earlier;
    // one due after 20 hours ends at 26. Without a due time the second value is 6 hours, so the
    // end is 24.
    return std::max(seriesStart.advanced(seriesLength), due.value_or(seriesStart).advanced(windowAfterDue));
}

// The worker finds a session's job by this key, so changing its form would orphan the stored jobs.
std::string RecoveryState::key(const std::string& provider, const std::string& sessionID) {
    return provider + ":" + sessionID;
}

nlohmann::ordered_json toJson(const RecoveryJob& job) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["provider"] = job.provider;
    object["observation"] = toJson(job.observation);
    object["seriesStart"] = json::encode(job.seriesStart);
    object["attempt"] = json::encode(job.attempt);
    json::setOptional(object, "due", job.due);
    object["phase"] = job.phase;
    json::setOptional(object, "attemptedAt", job.attemptedAt);
    object["detail"] = job.detail;
    return object;
}

void fromJson(const nlohmann::json& json, RecoveryJob& job) {
    job.provider = json::required<std::string>(json, "provider");
    job.observation = json::required<SessionRecoveryObservation>(json, "observation");
    job.seriesStart = json::required<Date>(json, "seriesStart");
    job.attempt = json::required<std::int64_t>(json, "attempt");
    job.due = json::optional<Date>(json, "due");
    job.phase = json::required<std::string>(json, "phase");
    job.attemptedAt = json::optional<Date>(json, "attemptedAt");
    job.detail = json::required<std::string>(json, "detail");
}

nlohmann::ordered_json toJson(const RecoveryState& state) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["jobs"] = json::encode(state.jobs);
    return object;
}

void fromJson(const nlohmann::json& json, RecoveryState& state) {
    state.jobs = json::required<std::map<std::string, RecoveryJob>>(json, "jobs");
}

}  // namespace glim
