#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::adapters {

// Starts an adapter whose start failed (its state folder could not be written, say) once it can
// be: tried again at each round of the shared recheck (PathRecheck) while it fails, and at the
// round after `folder` changed, so a folder mended while the program runs is used within one
// interval and no timer of its own runs. A failure other than the last one said is logged once.
// The adapter's stream, or nothing when `stop` fires first.
std::optional<AsyncStream<AgentEvent>::Stream> startOnceItCan(HarnessAdapter& adapter,
                                                              const std::shared_ptr<const Clock>& clock,
                                                              const std::string& folder,
                                                              std::string lastFailure, std::stop_token stop);

}  // namespace glim::adapters
