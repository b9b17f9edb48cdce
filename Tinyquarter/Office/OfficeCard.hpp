#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <memory>
#include <optional>
#include <string>

namespace glim::app {

// A session's card as the office passes it between its card source, the hover card and the
// pane; the office reads only the few fields beside the card.
struct OfficeCard {
    SessionID session;
    // A finished team member shown from its record: it cannot be opened or dismissed.
    bool recorded = false;
    // The command line that resumes the session, when the harness has one.
    std::optional<std::string> resumeCommand = std::nullopt;
    std::optional<SessionID> parent = std::nullopt;
    std::shared_ptr<const SessionCard> sessionCard = nullptr;
};

// Builds the cards of sessions in a snapshot, and of finished team members from their record.
class OfficeCardSource {
public:
    virtual ~OfficeCardSource() = default;
    // `team`: the roster of the session's team, where a session gone from the snapshot is looked
    // up; none without one.
    virtual std::optional<OfficeCard> card(const SessionID& session, const Snapshot& snapshot, Date now,
                                           const TeamMember* team) const = 0;
};

}  // namespace glim::app
