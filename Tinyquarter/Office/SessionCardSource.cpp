#include "Tinyquarter/Office/SessionCardSource.hpp"

#include <algorithm>

namespace glim::app {

std::optional<OfficeCard> SessionCardSource::card(const SessionID& session, const Snapshot& snapshot, Date now) const {
    const auto agent = std::find_if(snapshot.agents.begin(), snapshot.agents.end(),
                                    [&](const auto& candidate) { return candidate->id == session; });
    if (agent == snapshot.agents.end())
        return std::nullopt;
    auto held = std::make_shared<const SessionCard>(SessionCard::build(**agent, snapshot, now));
    const SessionCard& built = *held;
    OfficeCard card{session, built.isRecorded};
    if (built.resume)
        card.resumeCommand = built.resume->shellCommand();
    if (built.parent)
        card.parent = built.parent->session;
    card.sessionCard = std::move(held);
    return card;
}

}  // namespace glim::app
