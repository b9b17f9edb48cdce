/*
 * Ranks the state's alternatives; the two that needsHuman accepts, Blocked and Errored, are
 * exactly those with a priority above 1.
 */
#include "GlimCore/Agent/AgentState.hpp"

namespace glim {

int AgentState::priority() const {
    if (std::holds_alternative<Blocked>(value)) return 3;
    if (std::holds_alternative<Errored>(value)) return 2;
    if (std::holds_alternative<Working>(value)) return 1;
    return 0;
}

bool AgentState::needsHuman() const {
    return std::holds_alternative<Blocked>(value) || std::holds_alternative<Errored>(value);
}

}  // namespace glim
