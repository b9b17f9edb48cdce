#include "GlimCore/Model/Identifiers.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace glim {

std::string SessionID::description() const {
    std::string text;
    text.reserve(harness.rawValue.size() + 1 + native.size());
    text += harness.rawValue;
    text += ':';
    text += native;
    return text;
}

namespace {

// Compares two texts, each given as consecutive pieces, as if the pieces were joined.
std::strong_ordering compareJoined(std::array<std::string_view, 3> left,
                                   std::array<std::string_view, 3> right) {
    std::size_t leftIndex = 0;
    std::size_t rightIndex = 0;
    std::string_view leftRest = left[0];
    std::string_view rightRest = right[0];
    while (true) {
        while (leftRest.empty() && leftIndex + 1 < left.size()) leftRest = left[++leftIndex];
        while (rightRest.empty() && rightIndex + 1 < right.size()) rightRest = right[++rightIndex];
        if (leftRest.empty() || rightRest.empty()) return !leftRest.empty() <=> !rightRest.empty();
        const std::size_t count = std::min(leftRest.size(), rightRest.size());
        if (int order = leftRest.substr(0, count).compare(rightRest.substr(0, count)); order != 0) {
            return order <=> 0;
        }
        leftRest.remove_prefix(count);
        rightRest.remove_prefix(count);
    }
}

}  // namespace

std::strong_ordering SessionID::operator<=>(const SessionID& other) const {
    if (auto order =
            compareJoined({harness.rawValue, ":", native}, {other.harness.rawValue, ":", other.native});
        order != 0) {
        return order;
    }
    if (auto order = harness <=> other.harness; order != 0) return order;
    return native <=> other.native;
}

std::string RoomRef::description() const {
    return floor.rawValue + "#" + room.rawValue;
}

}  // namespace glim
