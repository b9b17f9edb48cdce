#pragma once

// The ICU side shared by the formatters that write a date from a skeleton, kept out of their
// public headers so users need not see ICU.

#include "GlimSystem/Time/Date.hpp"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <string>

namespace glim {

// `date` in the locale's best pattern for the ICU skeleton ("jmm", "dMMM") and the locale's own
// calendar in `zone`. Throws glim::Error with `failure` when ICU cannot make the pattern.
std::string formatWithSkeleton(Date date, const char* skeleton, const icu::Locale& locale,
                               const icu::TimeZone& zone, const char* failure);

}  // namespace glim
