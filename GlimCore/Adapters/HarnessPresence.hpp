#pragma once

#include "GlimSystem/Time/Clock.hpp"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace glim {

// Whether a harness is installed or has run on this computer: one of its own files or folders
// exists, or its command is found. An adapter whose harness is absent runs no pass of its own; it
// waits on the shared recheck for one of those places to appear. A command installed meanwhile
// is seen with the next of them, or at the next start.
class HarnessPresence {
public:
    HarnessPresence(std::vector<std::string> places, std::function<bool()> commandFound);

    const std::vector<std::string>& places() const { return places_; }
    bool present() const;
    // At once when present; otherwise once one of the places appears. False when `stop` fires first.
    bool waitUntilPresent(const std::shared_ptr<const Clock>& clock, std::stop_token stop) const;

private:
    std::vector<std::string> places_;
    std::function<bool()> commandFound_;
};

}  // namespace glim
