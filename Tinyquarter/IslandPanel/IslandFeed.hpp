#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "Tinyquarter/IslandPanel/IslandActivity.hpp"
#include "Tinyquarter/SettingsStore/IslandPreferences.hpp"

#include <map>
#include <optional>
#include <set>

namespace glim::app {

// Turns each snapshot into at most one activity for the island. Times are seconds of system
// uptime. A plain value its owner mutates in place.
struct IslandFeed {
    struct HeldTurn {
        IslandActivity activity;
        double until = 0;
        bool operator==(const HeldTurn&) const = default;
    };

    static constexpr double turnSeconds = 4;

    // Activities that have made their entrance; only current requests and errors survive an update.
    std::set<IslandActivity::ID> shown;
    // Every agent's live turn boundary as of the last snapshot; none before the first.
    std::optional<std::map<SessionID, Agent::TurnBoundary>> boundaries;
    std::optional<HeldTurn> turn;
    std::optional<IslandActivity> activity;

    void update(const Snapshot& snapshot, const IslandPreferences& preferences, bool officeInView,
                double now);
    // Shows the held turn until it expires (`until` itself clears it).
    void refreshTurn(double now);
    // Drops a turn on show: the island stopped being eligible.
    void dismissTurn();

    bool operator==(const IslandFeed&) const = default;
};

}  // namespace glim::app
