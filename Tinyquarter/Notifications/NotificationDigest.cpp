/*
 * Folds the text into a 64-bit hash that wraps on overflow.
 */
#include "Tinyquarter/Notifications/NotificationDigest.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace glim::app {

std::string notificationDigest(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text) {
        // Without the cast, a byte from 0x80 up could sign-extend into the upper bits.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return fmt::format("{:x}", hash);
}

}  // namespace glim::app
