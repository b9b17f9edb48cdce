#pragma once

#include "GlimSystem/Core/FileDescriptor.hpp"

#include <optional>

namespace glim::sys {

// A one-shot timer on CLOCK_BOOTTIME as a descriptor an event loop watches: unlike the loop's own
// timers it keeps counting while the machine is suspended. Move-only.
class BoottimeTimer {
public:
    // Armed to expire `seconds` from now (a due one after a nanosecond); nothing where the kernel
    // offers no such timer, with errno telling why.
    static std::optional<BoottimeTimer> start(double seconds);

    // Readable once the timer expired.
    int fd() const { return descriptor_.get(); }
    // Whether it has expired; takes the expiry, so the descriptor stops being readable.
    bool takeExpiry() const;

private:
    explicit BoottimeTimer(FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

    FileDescriptor descriptor_;
};

}  // namespace glim::sys
