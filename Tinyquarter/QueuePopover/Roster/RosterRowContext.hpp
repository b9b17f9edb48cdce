#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Date.hpp"

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace glim::app {

class AgentIconRenderer;
class RosterCharacterView;

// What the owed and floor rows are built from and report to; the roster fills it at
// each render.
struct RosterRowContext {
    const Snapshot* snapshot = nullptr;         // none before the first snapshot
    AgentIconRenderer* iconRenderer = nullptr;  // dots in the state colours without one
    bool hud = false;                           // the HUD presentation, else the popover
    std::optional<SessionID> pinnedSession;
    Date now;
    SessionOpener* opener = nullptr;  // the shared opener when none

    // The character's hover, exit and click.
    std::function<void(const SessionID&)> hover;
    std::function<void(const SessionID&)> exit;
    std::function<void(const SessionID&)> click;
    // The owed row's buttons.
    std::function<void(const SessionID&)> copyResume;
    std::function<void(const SessionID&, const SessionOpener::Action&)> openSession;
};

// A character built by a row, in build order: the surface's roster for Tab and inspection.
struct RosterEntry {
    SessionID session;
    RosterCharacterView* view = nullptr;

    bool operator==(const RosterEntry&) const = default;
};

struct RosterRow {
    QWidget* row = nullptr;
    std::vector<RosterEntry> characters;
};

}  // namespace glim::app
