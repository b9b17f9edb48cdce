#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Recovery/RecoveryJobSnapshot.hpp"
#include "GlimCore/Recovery/SessionRecoveryObservation.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One session's recovery as sessions.json keeps it.
struct RecoveryJob {
    std::string provider{};                    // the reporting provider's recoveryID
    SessionRecoveryObservation observation{};  // the failure being recovered, as reported
    Date seriesStart{};                        // attempts within 24 hours of it count together
    std::int64_t attempt = 1;                  // from 1; above 3 the job is exhausted
    std::optional<Date> due{};                 // absent while a quota job waits for its reset time
    // The phase text as stored; a text this version does not know is kept and shown as unknown.
    std::string phase{};
    std::optional<Date> attemptedAt{};  // when the continuation was handed to the provider
    std::string detail{};               // one line for the status views

    bool isIn(RecoveryJobSnapshot::Phase candidate) const;
    // Waiting or needs-reset: nothing has been sent yet.
    bool isScheduled() const;
    void setPhase(RecoveryJobSnapshot::Phase next) { phase = std::string(toString(next)); }

    // The later of 24 hours after the series began and 6 hours after it was due (or began).
    Date windowEnd() const;

    bool operator==(const RecoveryJob&) const = default;
};

// sessions.json: the jobs under "<provider>:<native session>".
struct RecoveryState {
    std::map<std::string, RecoveryJob> jobs{};

    static std::string key(const std::string& provider, const std::string& sessionID);

    bool operator==(const RecoveryState&) const = default;
};

nlohmann::ordered_json toJson(const RecoveryJob& job);
void fromJson(const nlohmann::json& json, RecoveryJob& job);
nlohmann::ordered_json toJson(const RecoveryState& state);
void fromJson(const nlohmann::json& json, RecoveryState& state);

}  // namespace glim
