/*
 * Writes a due time by choosing between two ICU skeletons, with or without the date, depending on
 * whether both dates start the same local day.
 */
#include "GlimSystem/Time/DueTimeFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"
#include "GlimSystem/Time/LocalDay.hpp"
#include "GlimSystem/Time/SkeletonFormat.hpp"
#include "GlimSystem/Time/TimeZoneIcu.hpp"

#include <cmath>
#include <utility>

namespace glim {

DueTimeFormatter::DueTimeFormatter(std::optional<std::string> locale, std::optional<TimeZone> zone)
    : locale_(std::move(locale)), zone_(std::move(zone)) {}

std::string DueTimeFormatter::format(Date due, Date now) const {
    if (!std::isfinite(due.secondsSinceReferenceDate) || !std::isfinite(now.secondsSinceReferenceDate))
        throw Error("A due time cannot be given for a date that is not a finite number.");
    // The zone is read once, so the day test and the written time agree even if the host's zone
    // changes.
    const TimeZone zone = zone_.value_or(TimeZone::current());
    const bool sameDay = startOfLocalDay(due, zone) == startOfLocalDay(now, zone);
    const icu::Locale locale =
        icu::Locale::createCanonical(locale_.value_or(environmentTimeLocale()).c_str());
    // Calendar days decide, not elapsed time: at 23:50, something due at 00:10 gets its date.
    return formatWithSkeleton(due, sameDay ? "jmm" : "MMMdjmm", locale, *zone.zone_->zone,
                              "The due time could not be formatted.");
}

}  // namespace glim
