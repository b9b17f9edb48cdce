#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>

namespace glim::app {

// The screen the HUD opens on when none is given: the first whose whole geometry holds the
// pointer, else the primary, else the first; none without screens.
std::optional<std::size_t> hudScreenIndex(const std::vector<QRect>& screens, QPoint pointer,
                                          std::optional<std::size_t> primary);

}  // namespace glim::app
