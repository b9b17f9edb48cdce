#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::sim {

// Who worked, who watched, and on what.
struct WatchedHandoffParts {
    HarnessIdentity worker{};
    HarnessIdentity watcher{};
    SessionInfo session{};
    // Where the letter's findings are looked up; none leaves them without a source.
    std::optional<std::string> workingDirectory{};
};

// An away period of 22 minutes that ends now, recorded in `handoffs` as the runtime records one:
// the worker's session finished in it with the demonstration's hand-off, the watcher wrote its
// letter through the real letter writer with the demonstration's script as its model, and the
// letter was attached to the session's record. Returns the record as the store holds it. Throws
// AdapterError::io when a step comes back empty, and the store's and letter writer's errors.
AwayHandoff recordWatchedHandoff(AwayHandoffStore& handoffs, const WatchedHandoffParts& parts,
                                 const std::shared_ptr<Clock>& clock, std::stop_token stopToken);

}  // namespace glim::sim
