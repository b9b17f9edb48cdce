#pragma once

#include "Tinyquarter/Office/OfficeCard.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

namespace glim::app {

// The office's cards of live sessions: each holds the session's `SessionCard` for the hover card
// and the pane. Finished team members come with the team views.
class SessionCardSource final : public OfficeCardSource {
public:
    std::optional<OfficeCard> card(const SessionID& session, const Snapshot& snapshot, Date now) const override;
};

}  // namespace glim::app
