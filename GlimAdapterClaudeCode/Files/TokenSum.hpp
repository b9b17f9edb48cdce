#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>

namespace glim::claude {

// The sum of the counts that are present, nothing when none is. Counts come from files, so a
// sum past the integer range stops at its end instead of wrapping.
inline std::optional<std::int64_t> sumOfPresent(std::initializer_list<std::optional<std::int64_t>> counts) {
    std::optional<std::int64_t> sum;
    for (const std::optional<std::int64_t>& count : counts) {
        if (!count) continue;
        std::int64_t next = 0;
        if (__builtin_add_overflow(sum.value_or(0), *count, &next))
            next = *count > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
        sum = next;
    }
    return sum;
}

}  // namespace glim::claude
