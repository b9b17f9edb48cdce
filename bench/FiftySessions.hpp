#pragma once

// What the benchmarks of the application's views share: fifty Codex sessions in two shapes.
#include "GlimCore/Store/Snapshot.hpp"

#include <string>

namespace glim::bench {

inline const Date benchNow{800'000'000};

// Every third session works, starting at `variant`; the rest are idle.
inline Snapshot fiftySessions(int variant) {
    Snapshot snapshot;
    for (int index = 0; index < 50; ++index) {
        SessionInfo info;
        info.id = {{"codex"}, "s" + std::to_string(100 + index)};
        info.startedAt = benchNow.advanced(-600);
        AgentState state =
            (index + variant) % 3 == 0 ? AgentState{AgentState::Working{}} : AgentState{AgentState::Idle{}};
        snapshot.agents.emplace_back(
            Agent(info, {"codex"}, {"codex"}, std::move(state), benchNow.advanced(-5)));
    }
    snapshot.generatedAt = benchNow;
    snapshot.stallThreshold = 1e9;
    return snapshot;
}

}  // namespace glim::bench
