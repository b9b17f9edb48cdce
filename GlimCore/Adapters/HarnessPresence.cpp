/*
 * Tests for a harness by its paths first, running the command lookup only when none exists, and
 * hands that same test to the shared path wait.
 */
#include "GlimCore/Adapters/HarnessPresence.hpp"

#include "GlimCore/Files/PathWait.hpp"

namespace glim {

HarnessPresence::HarnessPresence(std::vector<std::string> places, std::function<bool()> commandFound)
    : places_(std::move(places)), commandFound_(std::move(commandFound)) {}

bool HarnessPresence::present() const {
    // An empty commandFound_ counts as not found; calling it unguarded would throw
    // std::bad_function_call.
    return anyPathExists(places_) || (commandFound_ && commandFound_());
}

bool HarnessPresence::waitUntilPresent(const std::shared_ptr<const Clock>& clock,
                                       std::stop_token stop) const {
    return waitForPaths(
        clock, places_, [this] { return present(); }, std::move(stop));
}

}  // namespace glim
