#pragma once

#include "GlimCore/Configuration/StandingInstructions.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace glim::adapters {

// The owner's standing instructions as Settings last saved them. The queue's workers read the
// Busy reason from here while the interface changes it, so a saved text holds from the next
// request on.
class LiveStandingInstructions {
public:
    explicit LiveStandingInstructions(std::map<std::string, StandingInstructions> instructions);

    void set(std::map<std::string, StandingInstructions> instructions);
    // The reason a manual denial carries while the owner is `status`; none but for Busy.
    std::optional<std::string> busyInstruction(OwnerStatus status) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, StandingInstructions> instructions_;
};

}  // namespace glim::adapters
