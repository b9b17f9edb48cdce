/*
 * Turns the signed difference between two dates into a count and a unit, then has ICU word it. The
 * sign carries the direction through to the text: negative is past, positive is ahead.
 */
#include "GlimSystem/Time/RelativeDateTimeFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"

#include <unicode/reldatefmt.h>

#include <cmath>
#include <utility>

namespace glim {

namespace {

constexpr const char* failure = "The relative time could not be written.";

struct Unit {
    double seconds;
    URelativeDateTimeUnit unit;
};

// Largest first; a span shorter than a minute is counted in seconds.
constexpr Unit units[] = {
    {365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
    {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
    {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE},
};

}  // namespace

RelativeDateTimeFormatter::RelativeDateTimeFormatter(std::optional<std::string> locale)
    : locale_(std::move(locale)) {}

std::string RelativeDateTimeFormatter::format(Date date, Date now) const {
    const double offset = date.secondsSinceReferenceDate - now.secondsSinceReferenceDate;
    // One test covers both dates, since an infinity or NaN in either leaves the difference
    // infinite or NaN.
    if (!std::isfinite(offset))
        throw Error("A relative time cannot be written for a time that is not a finite number.");
    double count = std::trunc(offset);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // The first unit not longer than the span wins, and the rest is dropped towards zero: -5400
    // seconds skips year to day, then gives -1.5 hours, written as -1 hour.
    for (const Unit& candidate : units) {
        if (std::fabs(offset) < candidate.seconds) continue;
        count = std::trunc(offset / candidate.seconds);
        unit = candidate.unit;
        break;
    }
    const icu::Locale locale =
        icu::Locale::createCanonical(locale_.value_or(environmentTimeLocale()).c_str());
    UErrorCode status = U_ZERO_ERROR;
    // ICU calls do nothing once status holds a failure, so the single check after formatting
    // covers construction too.
    const icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_SHORT,
                                                   UDISPCTX_CAPITALIZATION_NONE, status);
    // formatNumeric keeps the number where ICU's other wording could say "yesterday".
    icu::UnicodeString text;
    // A truncated count keeps its sign, so a moment past reads "0 sec. ago".
    formatter.formatNumeric(count, unit, text, status);
    if (U_FAILURE(status)) throw Error(failure);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace glim
