#pragma once

#include <algorithm>
#include <cstdint>

namespace glim {

// Every count a usage record carries lies in 0...reportingCountLimit; counting stops there.
inline constexpr int reportingCountLimit = 1'000'000;

constexpr int clampedCount(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, reportingCountLimit));
}

constexpr bool isReportingCount(std::int64_t value) {
    return value >= 0 && value <= reportingCountLimit;
}

constexpr void countOne(int& counter) {
    counter = clampedCount(std::int64_t{counter} + 1);
}

constexpr int saturatingSum(int first, int second) {
    return clampedCount(std::int64_t{first} + second);
}

}  // namespace glim
