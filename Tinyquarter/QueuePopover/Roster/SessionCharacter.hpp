#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterRowContext.hpp"

#include <string>

namespace glim::app {

// How a session's character looks and behaves in the owed and floor rows.
namespace character {

// The agent's state as the list shows it; unknown without a snapshot.
AgentState shownState(const Agent& agent, const Snapshot* snapshot);
GlyphState glyphState(const AgentState& state);
// The dot's colour without an icon renderer.
const Colour& stateColour(const AgentState& state);
// "working", "needs you", "error", "idle", "unknown".
std::string stateWord(const AgentState& state);

// The session's avatar in its state, asleep while idle.
QWidget* avatar(const Agent& agent, const AgentState& state, AgentIconRenderer& renderer);

enum class Row { owed, floor };

// What a click on a character asks of the surface.
enum class Click {
    inspectPinned,     // pin the session in the detail rail
    unpinToAway,       // unpin it and show the away detail
    returnToOverview,  // back to the HUD's overview
};
Click clickOutcome(Row row, bool hud, bool pinned);

// Builds the session's character, wires its hover, exit and click to `context`, and adds it
// to `roster`. Floor rows caption it in the HUD and mark a session in passthrough.
RosterCharacterView* make(const Agent& agent, Row row, const RosterRowContext& context,
                          std::vector<RosterEntry>& roster);

}  // namespace character
}  // namespace glim::app
