#pragma once

#include <cstddef>
#include <optional>

namespace glim::app {

// The roster index Tab (+1) or Shift+Tab (-1) moves to from `current` among `count` sessions,
// wrapping at both ends; without a current session Tab takes the first and Shift+Tab the last.
// `count` is at least one.
inline std::size_t nextRosterIndex(std::optional<std::size_t> current, std::size_t count, int step) {
    if (!current) return step > 0 ? 0 : count - 1;
    const auto size = static_cast<long long>(count);
    const long long moved = (static_cast<long long>(*current) + step) % size;
    return static_cast<std::size_t>(moved < 0 ? moved + size : moved);
}

}  // namespace glim::app
