#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <map>
#include <vector>

namespace glim::app {

// A Watch letter for the owner, carried across the room by its watcher's character.
struct WatchLetterDelivery {
    SessionID session;
    SpriteVariantID watcher;

    bool operator==(const WatchLetterDelivery&) const = default;
};

// The shell's Watch with what the room draws of it.
class OfficeWatch : public WatchSurface {
public:
    // Empties the queue of letters waiting to be carried.
    virtual std::vector<WatchLetterDelivery> takePendingDeliveries() = 0;
    // The watched sessions, each with its watcher's character.
    virtual std::map<SessionID, SpriteVariantID> activeWatchers() const = 0;
    // Where the room seated each watched session's watcher; whether that changed.
    virtual bool updatePosts(const std::map<SessionID, SessionID>& posts) = 0;
};

}  // namespace glim::app
