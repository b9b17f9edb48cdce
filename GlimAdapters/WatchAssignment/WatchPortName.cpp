/*
 * Derives the port name from a state directory, so that host and requester can each compute it and
 * meet without exchanging anything. The path is made absolute, standardised, resolved through
 * links and hashed, then joined with the prefix and user id. Changing any step changes the names,
 * and two sides that differ in a step no longer find each other.
 */
#include "GlimAdapters/WatchAssignment/WatchPortName.hpp"

#include <cstdlib>
#include <memory>
#include <span>

#include <fmt/format.h>

#include "GlimSystem/Crypto/Hex.hpp"
#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Net/LocalPort.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

namespace glim::adapters {

namespace {

// A relative path is taken from the current directory: "state" in /home/u becomes /home/u/state.
std::string absolute(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    return fmt::format("{}/{}", sys::currentDirectory().value_or(""), path);
}

// realpath of the longest prefix that exists, with the rest appended as written: a profile whose
// folder is not made yet still names the port it will have.
std::string resolved(const std::string& standardised) {
    std::string existing = standardised;
    std::string rest;
    for (;;) {
        if (std::optional<std::string> found = sys::realpathIfAny(existing)) {
            std::string path = std::move(*found);
            // If only /a exists and links to /x, then /a/b/c ends here with rest "/b/c" and gives
            // /x/b/c. A root prefix is dropped before joining, so the result is "/b" and not
            // "//b".
            if (!rest.empty()) path = (path == "/" ? "" : path) + rest;
            return path;
        }
        if (existing == "/") return standardised;
        // Each pass moves one component from existing to rest, so the loop ends at "/" at the
        // latest. It needs a path that starts with a slash; without one, rfind finds nothing and
        // substr throws.
        const std::size_t slash = existing.rfind('/');
        rest = existing.substr(slash) + rest;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
}

}  // namespace

std::string watchPortName(std::string_view stateDirectory, uid_t user) {
    const std::string path = resolved(sys::standardizePath(absolute(stateDirectory)));
    const sys::Sha256Digest digest = sys::sha256(path);
    // Half of the 32-byte digest, written as 32 hexadecimal digits.
    const std::string hex = sys::hexEncode(std::span<const std::uint8_t>(digest.data(), 16));
    return fmt::format("{}.watch.{}.{}", applicationIdentifierPrefix, user, hex);
}

std::string watchPortName(std::string_view stateDirectory) {
    return watchPortName(stateDirectory, sys::effectiveUser());
}

std::optional<std::string> watchPortPath(std::string_view stateDirectory) {
    return sys::localPortPath(watchPortName(stateDirectory));
}

}  // namespace glim::adapters
