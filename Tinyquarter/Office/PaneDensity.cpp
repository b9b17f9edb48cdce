/*
 * Picks the pane's density: a windowed host and the full size take the defaults, while smaller
 * sizes shorten the tail and shed lines.
 */
#include "Tinyquarter/Office/PaneDensity.hpp"

namespace glim::app {

PaneDensity PaneDensity::forHost(bool windowed, OfficeViewSize size) {
    if (windowed) return {};
    switch (size) {
        case OfficeViewSize::compact:
            return {3, {"files", "cwd", "model"}, false};
        case OfficeViewSize::medium:
            return {7, {"files"}, true};
        case OfficeViewSize::full:
            return {};
    }
    return {};
}

}  // namespace glim::app
