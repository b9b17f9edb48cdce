#pragma once

// The ICU side of TimeZone, kept out of the public header so users need not see ICU.

#include "GlimSystem/Time/TimeZone.hpp"

#include <unicode/timezone.h>

#include <memory>

namespace glim {

struct TimeZone::Zone {
    std::unique_ptr<icu::TimeZone> zone;
};

}  // namespace glim
