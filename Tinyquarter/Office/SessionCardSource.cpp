/*
 * Builds one session's office card, from a live agent in the snapshot or else from the team's
 * record. The agent wins even when the team lists the same session as finished. The full session
 * card is made first and the office card's fields are copied from it.
 */
#include "Tinyquarter/Office/SessionCardSource.hpp"

#include <algorithm>

namespace glim::app {

namespace {

// A finished member's card from the record, under its parent; none for a live or unknown one.
std::optional<SessionCard> recordedCard(const SessionID& session, const Snapshot& snapshot,
                                        const TeamMember* team) {
    const TeamMember* member = team ? team->find(session) : nullptr;
    if (!member || isActive(member->standing)) return std::nullopt;
    const std::optional<std::vector<const TeamMember*>> path = team->path(session);
    // Guards the `back()` below, which is undefined on an empty vector.
    if (!path || path->empty()) return std::nullopt;
    return SessionCard::buildForTeamMember(*member, *path->back(), snapshot);
}

}  // namespace

std::optional<OfficeCard> SessionCardSource::card(const SessionID& session, const Snapshot& snapshot,
                                                  Date now, const TeamMember* team) const {
    const auto agent = std::find_if(snapshot.agents.begin(), snapshot.agents.end(),
                                    [&](const auto& candidate) { return candidate->id == session; });
    std::optional<SessionCard> made = agent != snapshot.agents.end()
                                          ? std::optional(SessionCard::build(**agent, snapshot, now))
                                          : recordedCard(session, snapshot, team);
    if (!made) return std::nullopt;
    auto held = std::make_shared<const SessionCard>(std::move(*made));
    // `built` refers to the shared object, not to `held`, so it stays valid after the pointer is
    // moved into the card.
    const SessionCard& built = *held;
    OfficeCard card{session, built.isRecorded};
    if (built.resume) card.resumeCommand = built.resume->shellCommand();
    if (built.parent) card.parent = built.parent->session;
    card.sessionCard = std::move(held);
    return card;
}

}  // namespace glim::app
