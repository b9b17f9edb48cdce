#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// The evidence of one watched session up to a checkpoint, as the watched harness's adapter
// gathers it for a letter.
struct WatchLetterRequest {
    struct Observation {
        enum class Kind { prompt, command, commandResult, change, changeResult };

        Kind kind = Kind::prompt;
        std::string text{};
        std::optional<WatchLetter::Location> location{};
        std::optional<std::string> callID{};    // an attempt and its result share one
        std::optional<std::string> teammate{};  // absent for the session's own activity

        bool operator==(const Observation&) const = default;
    };

    SessionID session{};
    Date completedAt{};
    std::string ownerPrompt{};
    std::vector<Observation> observations{};  // oldest first
    std::vector<std::string> evidenceLimits{};
    std::optional<std::string> workingDirectory{};  // canonical file-URL text

    bool operator==(const WatchLetterRequest&) const = default;
};

inline constexpr std::array<WatchLetterRequest::Observation::Kind, 5> allObservationKinds = {
    WatchLetterRequest::Observation::Kind::prompt, WatchLetterRequest::Observation::Kind::command,
    WatchLetterRequest::Observation::Kind::commandResult, WatchLetterRequest::Observation::Kind::change,
    WatchLetterRequest::Observation::Kind::changeResult};

std::string_view toString(WatchLetterRequest::Observation::Kind kind);
std::optional<WatchLetterRequest::Observation::Kind> parseObservationKind(std::string_view rawValue);

}  // namespace glim
