#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::adapters {

// Whether an event of this kind can settle a hand-off, so that the feed takes the store's
// snapshot only for those.
bool mayAffectHandoff(const AgentEventKind& kind);

// The hand-off record a live event settled, for Watch: a prepare that gave up at once, an
// arrived reply, or a session that ended or whose reply could not be read. `before` is the
// store as it was just before the event. Never throws: a failing hand-off store is logged and
// gives nothing.
std::optional<AwayHandoff> settleHandoff(const AgentEvent& event, HarnessAdapter& adapter,
                                         const HarnessIdentity& identity, const Snapshot& before,
                                         AwayHandoffStore& handoffs);

// Fills the records that were preparing when the runtime started with the replies the harnesses
// kept meanwhile, then closes overdue records every 15 s until `stop` fires.
void restoreHandoffs(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                     const std::vector<AwayHandoff>& preparing, AwayHandoffStore& handoffs,
                     const Clock& clock, std::stop_token stop);

}  // namespace glim::adapters
