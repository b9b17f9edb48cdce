/*
 * Mixes the text into the hash one byte at a time.
 */
#include "GlimScene/Motion/StableHash.hpp"

namespace glim::scene {

std::uint64_t stableHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : text) {
        // Without the cast, bytes above 127 would sign-extend where char is signed.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace glim::scene
