#pragma once

#include <optional>
#include <string_view>

#include "GlimCore/Usage/UsageSnapshot.hpp"

// The usage limits `agy usage --json` reports, as the core's snapshot.
namespace glim::agy::AntigravityUsage {

inline constexpr double runTimeLimit = 10;
inline constexpr std::size_t runOutputLimit = 128'000;

// One limit per bucket whose remaining fraction is a finite number from 0 to 1, in bucket order;
// nothing when the report cannot be read or holds no such bucket.
std::optional<UsageSnapshot> snapshot(std::string_view report, const HarnessID& harness, Date time);

}  // namespace glim::agy::AntigravityUsage
