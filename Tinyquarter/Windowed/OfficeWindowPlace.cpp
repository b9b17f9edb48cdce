/*
 * Turns the window's rectangle into four numbers of text and back, and tells whether such a
 * rectangle is still reachable on the present screens. parse accepts what text() writes.
 */
#include "Tinyquarter/Windowed/OfficeWindowPlace.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace glim::app {

std::optional<OfficeWindowPlace> OfficeWindowPlace::parse(const std::string& text) {
    std::array<int, 4> values{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) {
            if (at == end || *at != ' ') return std::nullopt;
            ++at;
        }
        // from_chars takes a minus sign, needed for screens left of or above the origin, but skips
        // no spaces and reports a number too large for an int, so "10  20 640 480" with its double
        // space gives none.
        const auto [next, error] = std::from_chars(at, end, values[index]);
        if (error != std::errc{}) return std::nullopt;
        at = next;
    }
    if (at != end || values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return OfficeWindowPlace{QRect(values[0], values[1], values[2], values[3])};
}

std::string OfficeWindowPlace::text() const {
    return std::to_string(geometry.x()) + " " + std::to_string(geometry.y()) + " " +
           std::to_string(geometry.width()) + " " + std::to_string(geometry.height());
}

bool OfficeWindowPlace::onScreens(const std::vector<QRect>& areas) const {
    // One pixel high, because a window whose body is on a screen but whose top edge lies above it
    // could not be taken by its title bar: with y at -10 and an area starting at 0 the answer is
    // false.
    const QRect top(geometry.left(), geometry.top(), geometry.width(), 1);
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return area.intersects(top); });
}

}  // namespace glim::app
