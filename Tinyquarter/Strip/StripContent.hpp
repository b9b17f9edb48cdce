#pragma once

#include "GlimCore/Model/ModelIdentity.hpp"
#include "GlimCore/Reminders/ApprovalWaitAge.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/DueTimeFormatter.hpp"
#include "Tinyquarter/AgentIcon/RecoveryMark.hpp"
#include "Tinyquarter/AgentIcon/WatchBadge.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"
#include "Tinyquarter/Surfaces/UnwatchedHarness.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// What the floating bar and the office window's bar draw, built afresh from each snapshot: the
// bar compares it with the one it shows and redraws only on a difference.
struct StripContent {
    // The avatars draw the same mark.
    using RecoveryMark = app::RecoveryMark;
    struct AgentItem {
        SessionID session;
        SpriteVariantID variant;
        std::optional<ModelIdentity> model;
        GlyphState state = GlyphState::working;
        double opacity = 1.0;
        std::optional<WatchBadge> watch;
        std::optional<RecoveryMark> recovery;
        bool operator==(const AgentItem&) const = default;
    };
    // The shell hands the bars the integration watch's list in this form.
    using UnwatchedItem = app::UnwatchedHarness;

    std::string calmText;
    // Waiting first (oldest request first), then errored, then working.
    std::vector<AgentItem> activeAgents;
    // Empty unless the owner is available.
    std::map<SessionID, ApprovalWaitAge> waitAges;
    std::optional<std::string> workingSummary;
    OwnerStatus ownerStatus = OwnerStatus::available;
    std::optional<std::string> statusTell;
    std::size_t waitingCount = 0;
    std::vector<UnwatchedItem> unwatched;

    // `now` ages the waiting requests; the snapshot's own time when absent.
    static StripContent build(const Snapshot& snapshot, const std::vector<UnwatchedItem>& unwatched,
                              std::optional<Date> now, const std::map<SessionID, WatchBadge>& watchBadges);
    // The due time in `dueTimes`' locale and zone: the time alone today, with the date otherwise.
    static std::optional<RecoveryMark> recoveryMark(const Agent& agent, const Snapshot& snapshot, Date now,
                                                    const DueTimeFormatter& dueTimes = DueTimeFormatter());

    // The first moment after `now` at which the same snapshot builds different texts: a wait's
    // next second (then minute), a retry's next tenth of its wait or its due moment, or the next
    // local midnight while a retry waits (its due time gains or drops its date). None when
    // nothing shown changes with time.
    static std::optional<Date> nextChange(const Snapshot& snapshot, Date now);

    // The calm label's text.
    std::string headline() const;

    bool operator==(const StripContent&) const = default;
};

}  // namespace glim::app
