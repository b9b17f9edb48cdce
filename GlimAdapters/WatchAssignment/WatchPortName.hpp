#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace glim::adapters {

// Put in front of the names this application gives to per-user endpoints; the same for every
// edition, so a requester of one edition reaches the other's host for the same profile.
inline constexpr std::string_view applicationIdentifierPrefix = "org.glimagents";

// The Watch assignment port's name for a state directory, so that a requester with a profile
// reaches the application running with that same profile: "<prefix>.watch.<uid>." and the first
// 16 bytes, in lower-case hexadecimal, of the SHA-256 of the directory's path, standardised and
// then resolved through symbolic links on its longest existing prefix.
std::string watchPortName(std::string_view stateDirectory, uid_t user);
// For the calling process's user.
std::string watchPortName(std::string_view stateDirectory);

// Where that port's socket is; none when this user has no endpoint folder or the path would not
// fit a socket address.
std::optional<std::string> watchPortPath(std::string_view stateDirectory);

}  // namespace glim::adapters
