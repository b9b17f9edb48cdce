#pragma once

#include <optional>
#include <string>
#include <variant>

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::adapters {

// A moment at which a watched session may have something to report: what the runtime's feeds
// and the stop-letter pass send to the Watch letter writer.
struct WatchCheckpoint {
    // A live top-level session with a repository started, for the repository rules.
    struct Started {
        SessionInfo info{};
        Date at{};
        bool operator==(const Started&) const = default;
    };
    // An event settled an Away hand-off record.
    struct Handoff {
        AwayHandoff record{};
        bool operator==(const Handoff&) const = default;
    };
    // A live session ended; a letter may be written only when `mayWrite`.
    struct Ended {
        SessionID session{};
        Date at{};
        bool mayWrite = false;
        std::optional<std::string> title{};
        bool operator==(const Ended&) const = default;
    };
    // The ledger holds a stop-letter request of this selection up to `at`.
    struct StopRequested {
        SessionID session{};
        Date at{};
        UUID assignment{};
        bool operator==(const StopRequested&) const = default;
    };

    std::variant<Started, Handoff, Ended, StopRequested> value;

    // Of every case but Started: the session the letter would be about, and the moment it covers.
    SessionID session() const;
    Date at() const;

    bool operator==(const WatchCheckpoint&) const = default;
};

}  // namespace glim::adapters
