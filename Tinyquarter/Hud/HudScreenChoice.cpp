/*
 * Picks a screen's index from plain rectangles, without asking the toolkit.
 */
#include "Tinyquarter/Hud/HudScreenChoice.hpp"

namespace glim::app {

std::optional<std::size_t> hudScreenIndex(const std::vector<QRect>& screens, QPoint pointer,
                                          std::optional<std::size_t> primary) {
    if (screens.empty()) return std::nullopt;
    for (std::size_t index = 0; index < screens.size(); ++index)
        if (screens[index].contains(pointer)) return index;
    // A primary index past the end is passed over, so the result can index `screens` directly.
    if (primary && *primary < screens.size()) return primary;
    return 0;
}

}  // namespace glim::app
