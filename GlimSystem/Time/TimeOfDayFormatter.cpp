/*
 * Resolves the locale and zone, then lets ICU's ready-made short time style write the date, so no
 * pattern or skeleton is chosen here.
 */
#include "GlimSystem/Time/TimeOfDayFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"
#include "GlimSystem/Time/TimeZoneIcu.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <utility>

namespace glim {

TimeOfDayFormatter::TimeOfDayFormatter(std::optional<std::string> locale, std::optional<TimeZone> zone)
    : locale_(std::move(locale)), zone_(std::move(zone)) {}

std::string TimeOfDayFormatter::format(Date date) const {
    if (!std::isfinite(date.secondsSinceReferenceDate))
        throw Error("A time of day cannot be given for a date that is not a finite number.");
    // Canonicalising reads POSIX names: the codeset and "@euro" go; "C" is the root locale.
    const icu::Locale locale =
        icu::Locale::createCanonical(locale_.value_or(environmentTimeLocale()).c_str());
    // A new formatter for each call keeps format() usable from several threads, since ICU date
    // formats are not safe to share while formatting.
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    // This overload has no status argument and reports failure by a null pointer.
    if (!formatter) throw Error("The time of day could not be formatted.");
    const TimeZone zone = zone_.value_or(TimeZone::current());
    formatter->setTimeZone(*zone.zone_->zone);
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since 1970, hence the factor of 1000.
    formatter->format(date.unixSeconds() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace glim
