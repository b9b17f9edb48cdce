/*
 * Turns recovery jobs and the state that holds them into JSON text and back. encoded() builds the
 * document through the two toJson overloads and writes it out; decode() parses the bytes, checks
 * the version and only then reads the remaining fields. Writer and reader list their keys
 * separately, so a key added to a toJson has to be added to the matching reader under the same
 * name.
 */
#include "GlimAdapterClaudeCode/Recovery/QuotaRecoveryState.hpp"

#include "GlimAdapterClaudeCode/Recovery/RecoveryFailure.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

#include <algorithm>

namespace glim::claude {

// The later of two limits wins. A job due 5 h after creation would end at 11 h by its due time, so
// the 24 h floor holds; one due at 20 h ends at 26 h. The due time therefore matters only from 18
// h onwards, and without one the floor decides. Moving dueAt later can also move this end later.
Date QuotaRecoveryJob::windowEnd() const {
    return std::max(createdAt.advanced(windowFloor), dueAt.value_or(createdAt).advanced(windowAfterDue));
}

nlohmann::json toJson(const QuotaRecoveryJob& job) {
    nlohmann::json object = {
        {"sessionID", job.sessionID},
        {"failureMarker", job.failureMarker},
        {"baseline", job.baseline},
        {"kind", job.kind},
        {"pid", job.pid},
        {"processStartedAt", job.processStartedAt},
        {"createdAt", job.createdAt.secondsSinceReferenceDate},
        {"seriesStartedAt", job.seriesStartedAt.secondsSinceReferenceDate},
        {"attempt", job.attempt},
        {"failedChildren", job.failedChildren},
        {"phase", job.phase},
        {"detail", job.detail},
    };
    if (job.dueAt) object["dueAt"] = job.dueAt->secondsSinceReferenceDate;
    if (job.messageID) object["messageID"] = *job.messageID;
    if (job.attemptedAt) object["attemptedAt"] = job.attemptedAt->secondsSinceReferenceDate;
    if (job.dueIsCap) object["dueIsCap"] = *job.dueIsCap;
    return object;
}

// Overwrites the job field by field, so a throw from a required key leaves the earlier fields
// already changed. Use the job only after a normal return.
void fromJson(const nlohmann::json& json, QuotaRecoveryJob& job) {
    job.sessionID = json::required<std::string>(json, "sessionID");
    job.failureMarker = json::required<std::string>(json, "failureMarker");
    job.baseline = json::required<std::string>(json, "baseline");
    job.kind = json::required<std::string>(json, "kind");
    job.pid = json::required<std::int32_t>(json, "pid");
    job.processStartedAt = json::required<double>(json, "processStartedAt");
    job.createdAt = json::required<Date>(json, "createdAt");
    job.seriesStartedAt = json::required<Date>(json, "seriesStartedAt");
    job.attempt = json::required<std::int64_t>(json, "attempt");
    job.failedChildren = json::required<std::vector<std::string>>(json, "failedChildren");
    job.dueAt = json::optional<Date>(json, "dueAt");
    job.phase = json::required<std::string>(json, "phase");
    job.detail = json::required<std::string>(json, "detail");
    job.messageID = json::optional<std::string>(json, "messageID");
    job.attemptedAt = json::optional<Date>(json, "attemptedAt");
    job.dueIsCap = json::optional<bool>(json, "dueIsCap");
}

nlohmann::json toJson(const QuotaRecoveryState& state) {
    // Starts as an explicit object so that a state without jobs is written as {}; a default json
    // value would be null.
    nlohmann::json jobs = nlohmann::json::object();
    for (const auto& [session, job] : state.jobs) jobs[session] = toJson(job);
    nlohmann::json object = {{"version", state.version}, {"enabled", state.enabled}, {"jobs", jobs}};
    if (state.keepAwake) object["keepAwake"] = *state.keepAwake;
    return object;
}

std::string QuotaRecoveryState::encoded() const {
    return json::writeJson(toJson(*this),
                           {json::KeyOrder::sorted, json::Layout::pretty, json::Slashes::escaped});
}

QuotaRecoveryState QuotaRecoveryState::decode(std::string_view bytes) {
    const nlohmann::json document = json::parseJson(bytes);
    QuotaRecoveryState state;
    state.version = json::required<std::int64_t>(document, "version");
    // Checked before any other field is read, so a document with another version reports that
    // version and not some missing or changed key.
    if (state.version != currentVersion) throw RecoveryFailure("Unsupported recovery state version");
    state.enabled = json::required<bool>(document, "enabled");
    state.keepAwake = json::optional<bool>(document, "keepAwake");
    state.jobs = json::required<std::map<std::string, QuotaRecoveryJob>>(document, "jobs");
    return state;
}

}  // namespace glim::claude
