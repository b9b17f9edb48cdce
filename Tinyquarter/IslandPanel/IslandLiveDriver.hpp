#pragma once

#include "Tinyquarter/IslandPanel/IslandContentState.hpp"

namespace glim::app {

// The driver's view of the live activity it shows.
enum class IslandLiveState {
    // None, or one that shows and can be updated.
    open,
    // The user dismissed it.
    dismissed,
    // The system or the user ended it.
    ended,
    // We asked for its end, which has not completed yet.
    finishing,
};

// What shows the live activity outside the program; the logic above it is the same for every
// one. GUI thread only.
class IslandLiveDriver {
public:
    virtual ~IslandLiveDriver() = default;
    virtual IslandLiveState currentState() const = 0;
    // Shows the state, updating the running one or starting one; false when nothing shows it.
    virtual bool request(const IslandContentState& state) = 0;
    // Ends the running one, if any.
    virtual void end() = 0;
};

}  // namespace glim::app
