#pragma once

#include "GlimSystem/Time/Clock.hpp"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace glim {

// Blocks until `ready()` holds. It is asked at once, then again each time the entry at one of
// `paths` changes as the shared recheck (PathRecheck) sees it, within one interval. So work that
// has nothing to do until something appears there (a harness that is not installed, a socket no
// server has made) waits without a timer of its own. True once ready; false when `stop` fires
// first.
bool waitForPaths(const std::shared_ptr<const Clock>& clock, const std::vector<std::string>& paths,
                  const std::function<bool()>& ready, std::stop_token stop);

// Whether something stands at one of `paths`; a link counts, whatever it leads to, and so does a
// path that cannot be looked at.
bool anyPathExists(const std::vector<std::string>& paths);

}  // namespace glim
