#pragma once

#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/Identifiers.hpp"

#include <mutex>
#include <set>

namespace glim::app {

// Tells when an event proves the hooks of a harness reported blind wired after all (the harness
// trusted them since the last look, say), so its integration status is worth reading again: the
// first event through its hooks does, once, and nothing more does while the reports keep it
// blind. A harness reported watched and later blind again is asked for proof anew. Thread-safe:
// reports come on the GUI thread, events on the runtime's observer.
class HookWitness {
public:
    // The harnesses whose sessions the integration watch now reports unseen.
    void expect(const std::set<HarnessID>& blind);
    // Whether this event is the first through the hooks of a harness so reported.
    bool proves(const AgentEvent& event);

private:
    std::mutex mutex_;
    std::set<HarnessID> blind_;
    std::set<HarnessID> proven_;
};

}  // namespace glim::app
