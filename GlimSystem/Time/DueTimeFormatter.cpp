#include "GlimSystem/Time/DueTimeFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"
#include "GlimSystem/Time/LocalDay.hpp"
#include "GlimSystem/Time/TimeZoneIcu.hpp"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <utility>

namespace glim {

DueTimeFormatter::DueTimeFormatter(std::optional<std::string> locale, std::optional<TimeZone> zone)
    : locale_(std::move(locale)), zone_(std::move(zone)) {}

std::string DueTimeFormatter::format(Date due, Date now) const {
    if (!std::isfinite(due.secondsSinceReferenceDate) || !std::isfinite(now.secondsSinceReferenceDate))
        throw Error("A due time cannot be given for a date that is not a finite number.");
    const TimeZone zone = zone_.value_or(TimeZone::current());
    const bool sameDay = startOfLocalDay(due, zone) == startOfLocalDay(now, zone);
    const icu::Locale locale = icu::Locale::createCanonical(locale_.value_or(environmentTimeLocale()).c_str());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator) throw Error("The due time could not be formatted.");
    const icu::UnicodeString pattern =
        generator->getBestPattern(icu::UnicodeString(sameDay ? "jmm" : "MMMdjmm"), status);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status)) throw Error("The due time could not be formatted.");
    formatter.setTimeZone(*zone.zone_->zone);
    icu::UnicodeString text;
    formatter.format(due.unixSeconds() * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace glim
