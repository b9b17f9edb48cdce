/*
 * Keeps the framing rules of the decision socket: a path over the limit is refused before use, and
 * a message is flattened to one line.
 */
#include "GlimHookTransport/Decision/DecisionChannel.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"

#include <fmt/format.h>

namespace glim::hooks::DecisionChannel {

void checkSocketPath(std::string_view path) {
    // A path of 103 bytes passes; one of 104 throws with "(104 >= 104)".
    if (path.size() > pathLimit)
        throw AdapterError::io(
            fmt::format("socket path too long ({} >= {}): {}", path.size(), pathLimit + 1, path));
}

std::string line(std::string_view data) {
    std::string result;
    result.reserve(data.size() + 1);
    for (const char byte : data)
        if (byte != '\r' && byte != '\n') result.push_back(byte);
    result.push_back('\n');
    return result;
}

}  // namespace glim::hooks::DecisionChannel
