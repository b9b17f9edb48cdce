#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// What the owner-status controller needs of the away hand-off store.
class AwayHandoffFollower {
public:
    virtual ~AwayHandoffFollower() = default;

    // Away opens an episode starting at `date` unless one is open; any other status closes the
    // open one. Saves the hand-off file and throws when that fails.
    virtual void followOwnerStatus(OwnerStatus status, Date date) = 0;
};

}  // namespace glim
