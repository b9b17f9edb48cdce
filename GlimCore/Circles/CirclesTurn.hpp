#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GlimCore/Circles/CirclesNote.hpp"
#include "GlimCore/Circles/CirclesThresholds.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// Whether a turn's missing file paths count: only for harnesses that report file paths at all.
enum class FilePathCheck { skip, check };

// The tool calls of one session's current turn, kept to see whether it goes in circles.
struct CirclesTurn {
    // Both bounds keep a turn's size, and the cost of deriving its note, fixed.
    static constexpr std::size_t completedLimit = 300;
    static constexpr std::size_t inFlightLimit = 300;
    static constexpr std::size_t operationLimit = 300;  // characters of a shown operation

    struct CompletedCall {
        std::string id{};
        std::string name{};                               // the started call's raw name
        std::optional<std::string> commandFingerprint{};  // of a non-empty shell command
        std::optional<std::string> arguments{};           // the started call's arguments fingerprint
        std::optional<std::string> failure{};             // the finished call's failure fingerprint
        bool failed = false;
        Date at{};  // when it finished
        CirclesNote::Run run{};

        bool operator==(const CompletedCall&) const = default;
    };

    Date startedAt{};
    std::map<std::string, ToolCall> inFlight{};  // started calls by call id
    std::vector<CompletedCall> completed{};      // oldest first
    bool reportedFile = false;

    // Takes a tool call's start or finish; other events leave the turn as it is. A finish without
    // an outcome, a call id or a matching start, a cancelled call and a call already completed
    // are not recorded.
    void record(const AgentEvent& event);

    // The note of the turn as it stands: a failing run of one command first, then one call
    // repeated, then a long stretch without file paths; none below the thresholds.
    std::optional<CirclesNote> note(const CirclesThresholds& thresholds, FilePathCheck files) const;

    bool operator==(const CirclesTurn&) const = default;
};

}  // namespace glim
