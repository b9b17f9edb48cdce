#pragma once

#include <compare>

namespace glim::scene {

// The two zones whose sessions may find no slot.
enum class OverflowZone { workspace, chill };

// A place an agent character walks to. Build it with the named constructors, so that equal
// places compare equal.
struct RouteLocation {
    enum class Kind { desk, idle, overflow, audience, entry };

    Kind kind = Kind::entry;
    int index = 0;  // the slot of a desk or idle place
    OverflowZone zone = OverflowZone::workspace;

    static RouteLocation desk(int slot) { return {Kind::desk, slot, OverflowZone::workspace}; }
    static RouteLocation idle(int slot) { return {Kind::idle, slot, OverflowZone::workspace}; }
    static RouteLocation overflow(OverflowZone zone) { return {Kind::overflow, 0, zone}; }
    static RouteLocation audience() { return {Kind::audience, 0, OverflowZone::workspace}; }
    static RouteLocation entry() { return {Kind::entry, 0, OverflowZone::workspace}; }

    auto operator<=>(const RouteLocation&) const = default;
};

// Where the owner can be.
enum class OwnerPlace { desk, gym };

}  // namespace glim::scene
