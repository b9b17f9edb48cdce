#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/OwedWork.hpp"
#include "GlimCore/Model/ResumeInvocation.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// One session's report for the returning owner, within one away period (an episode).
struct AwayHandoff {
    enum class State {
        preparing,   // asked for a report; none yet
        ready,       // the report is in summary
        unavailable  // no report will come; unavailableReason says why
    };

    UUID id{};  // kept when the same session is prepared again in the same episode
    UUID episodeID{};
    SessionID session{};
    HarnessIdentity harness{};
    // Canonical file-URL text: the repository root, else the working directory, else "file:///".
    std::string repository{};
    std::optional<std::string> title{};
    std::optional<ResumeInvocation> resume{};
    Date completedAt{};
    std::optional<Date> episodeStartedAt{};
    std::optional<Date> episodeClosedAt{};  // unset while the episode is open
    State state = State::preparing;
    // The report once ready; before that, and when unavailable, the last assistant reply if known.
    std::optional<std::string> summary{};
    std::optional<std::string> unavailableReason{};
    std::optional<WatchLetter> watchLetter{};
    std::optional<Date> watchLetterReadAt{};
    std::optional<std::string> watchUnavailableReason{};
    // Renewed whenever the record is created, prepared again or settled; Watch-letter changes
    // quote the revision they saw.
    std::optional<UUID> settlementRevision{};
    std::optional<bool> timedOut{};
    OwedWork owed{};

    struct Fields {
        UUID id{};
        UUID episodeID{};
        SessionID session{};
        HarnessIdentity harness{};
        std::string repository{};
        std::optional<std::string> title{};
        std::optional<ResumeInvocation> resume{};
        Date completedAt{};
        std::optional<Date> episodeStartedAt{};
        std::optional<Date> episodeClosedAt{};
        State state = State::preparing;
        std::optional<std::string> summary{};
        std::optional<std::string> unavailableReason{};
        OwedWork owed{};
    };

    // A new record: the summary normalised, the Watch-letter fields and timedOut unset, and a
    // fresh settlement revision. Aggregate initialisation, as decoding does, keeps values as given.
    static AwayHandoff make(Fields fields);

    // The arriving report settles the record: ready with the text exactly as received, the reason,
    // the Watch-letter fields and timedOut cleared, a new revision; identity, times and owed stay.
    void settle(std::string report);

    bool isReadyForOwner() const { return episodeClosedAt.has_value() && state != State::preparing; }
    bool hasUnreadWatchLetter() const { return watchLetter.has_value() && !watchLetterReadAt.has_value(); }

    bool operator==(const AwayHandoff&) const = default;
};

inline constexpr std::array<AwayHandoff::State, 3> allAwayHandoffStates = {
    AwayHandoff::State::preparing, AwayHandoff::State::ready, AwayHandoff::State::unavailable};

std::string_view toString(AwayHandoff::State state);
std::optional<AwayHandoff::State> parseAwayHandoffState(std::string_view rawValue);

// Report and reply texts: control characters removed, runs of blank lines cut to one, trimmed,
// and cut to 2000 characters followed by "…".
std::string normaliseHandoffText(std::string_view text);

nlohmann::ordered_json toJson(AwayHandoff::State state);
void fromJson(const nlohmann::json& json, AwayHandoff::State& state);
nlohmann::ordered_json toJson(const AwayHandoff& handoff);
void fromJson(const nlohmann::json& json, AwayHandoff& handoff);

}  // namespace glim
