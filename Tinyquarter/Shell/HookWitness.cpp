/*
 * Keeps the blind harnesses and the proven ones in two sets under one mutex, so that testing a
 * harness and marking it proven is a single step.
 */
#include "Tinyquarter/Shell/HookWitness.hpp"

namespace glim::app {

void HookWitness::expect(const std::set<HarnessID>& blind) {
    std::lock_guard lock(mutex_);
    blind_ = blind;
    std::erase_if(proven_, [&](const HarnessID& harness) { return !blind_.contains(harness); });
}

bool HookWitness::proves(const AgentEvent& event) {
    if (!event.throughHooks) return false;
    const HarnessID& harness = event.session.harness;
    std::lock_guard lock(mutex_);
    return blind_.contains(harness) && proven_.insert(harness).second;
}

}  // namespace glim::app
