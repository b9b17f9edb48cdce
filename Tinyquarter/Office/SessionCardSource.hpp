#pragma once

#include "Tinyquarter/Office/OfficeCard.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

namespace glim::app {

// The office's cards: each holds the session's `SessionCard` for the hover card and the pane. A
// live session's is built from its agent; a finished team member's from its team's record.
class SessionCardSource final : public OfficeCardSource {
public:
    std::optional<OfficeCard> card(const SessionID& session, const Snapshot& snapshot, Date now,
                                   const TeamMember* team) const override;
};

}  // namespace glim::app
