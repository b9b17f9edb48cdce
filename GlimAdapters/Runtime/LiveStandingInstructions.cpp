/*
 * Guards the instructions with a mutex and answers from a copy of them, so the lock is held just
 * for copying or replacing the map.
 */
#include "GlimAdapters/Runtime/LiveStandingInstructions.hpp"

#include "GlimCore/Configuration/Configuration.hpp"

#include <utility>

namespace glim::adapters {

LiveStandingInstructions::LiveStandingInstructions(std::map<std::string, StandingInstructions> instructions)
    : instructions_(std::move(instructions)) {}

void LiveStandingInstructions::set(std::map<std::string, StandingInstructions> instructions) {
    const std::scoped_lock lock(mutex_);
    instructions_ = std::move(instructions);
}

std::optional<std::string> LiveStandingInstructions::busyInstruction(OwnerStatus status) const {
    // A default configuration that borrows the instructions, so that the choice of text stays in
    // Configuration's own rule.
    Configuration reading;
    {
        const std::scoped_lock lock(mutex_);
        reading.standingInstructions = instructions_;
    }
    return reading.busyInstruction(status);
}

}  // namespace glim::adapters
