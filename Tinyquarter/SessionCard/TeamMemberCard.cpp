/*
 * Builds the card of a team member from its own record, its parent's record and the snapshot. The
 * parent's agent, when the snapshot has it, supplies the directory and repository, and the
 * matching harness status supplies the name and accent. A lookup that finds nothing falls back to
 * a fixed value or the raw harness id, so the card is still built.
 */
#include "Tinyquarter/SessionCard/CardInputs.hpp"
#include "Tinyquarter/SessionCard/CardText.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

namespace glim::app {

SessionCard SessionCard::buildForTeamMember(const TeamMember& member, const std::optional<TeamMember>& parent,
                                            const Snapshot& snapshot) {
    const Agent* lead = nullptr;
    if (parent) {
        for (const SharedValue<Agent>& agent : snapshot.agents)
            if (agent->id == parent->id) {
                // Points into the snapshot, so it is good only while the snapshot lives; it stays
                // null without a parent or a match.
                lead = &*agent;
                break;
            }
    }
    SessionCard card;
    card.isRecorded = true;
    card.session = member.id;
    card.workingDirectory = lead ? lead->info.workingDirectory : *sys::parseUrl(*sys::fileURL("/"));
    if (lead) card.repositoryRoot = lead->info.repositoryRoot;
    card.location = SessionLocation{.workingDirectory = card.workingDirectory};
    if (card.repositoryRoot) card.summary.repository = Summary::Repository{folderName(*card.repositoryRoot)};
    const auto status =
        std::find_if(snapshot.harnesses.begin(), snapshot.harnesses.end(),
                     [&](const HarnessStatus& each) { return each.identity.id == member.id.harness; });
    // The iterator may be the end of the list, so known must be tested before status is read.
    const bool known = status != snapshot.harnesses.end();
    card.harnessName = known ? status->identity.displayName : member.id.harness.rawValue;
    card.accentHex = known ? status->identity.accentHex : "#7f7f7f";
    card.variant = member.variant;
    card.model = member.model;
    card.characterOpacity = 0.5;
    card.lastSaid = member.finalReply;
    // The link is filled from the parent's record, not from lead, so it appears even when no agent
    // in the snapshot matches.
    if (parent)
        card.parent = RelatedSession{.session = parent->id,
                                     .name = parent->name,
                                     .status = standingLabel(parent->standing),
                                     .variant = parent->variant,
                                     .model = parent->model,
                                     .glyph = GlyphState::quiet,
                                     .isAvailable = true,
                                     .opacity = 1.0};
    card.rows = {{.label = "title", .value = member.name},
                 {.label = "state", .value = standingLabel(member.standing), .tone = Tone::quiet},
                 {.label = "id", .value = shortSessionID(member.id.native), .tone = Tone::quiet}};
    return card;
}

}  // namespace glim::app
