#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"

#include <memory>
#include <string>

namespace glim::sys {

// A block on system sleep, held while a descriptor stays open. Release is closing it.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;

    // Takes the block unless it is held; throws Error with the reason (no bus, no logind, a
    // refusal) and then holds nothing.
    virtual void hold() = 0;
    virtual void release() = 0;
    // Held, and whoever granted it still watches it.
    virtual bool holding() const = 0;
};

// Asks logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set) for a "sleep" block in
// "block" mode, naming `who` and `why`.
std::unique_ptr<SleepInhibitor> logindSleepInhibitor(std::string who, std::string why);

}  // namespace glim::sys
