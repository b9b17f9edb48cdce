#include "GlimSystem/Time/DateTimeFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <utility>

namespace glim {

namespace {

// Beyond about 290,000 years either side the calendar's fields no longer hold the date.
constexpr double calendarLimitSeconds = 9e12;

icu::DateFormat::EStyle icuStyle(DateTimeFormatter::DateStyle style) {
    switch (style) {
        case DateTimeFormatter::DateStyle::none: return icu::DateFormat::kNone;
        case DateTimeFormatter::DateStyle::shortDate: return icu::DateFormat::kShort;
        case DateTimeFormatter::DateStyle::abbreviated: return icu::DateFormat::kMedium;
    }
    return icu::DateFormat::kNone;
}

icu::DateFormat::EStyle icuStyle(DateTimeFormatter::TimeStyle style) {
    switch (style) {
        case DateTimeFormatter::TimeStyle::none: return icu::DateFormat::kNone;
        case DateTimeFormatter::TimeStyle::shortTime: return icu::DateFormat::kShort;
        case DateTimeFormatter::TimeStyle::medium: return icu::DateFormat::kMedium;
    }
    return icu::DateFormat::kNone;
}

}  // namespace

DateTimeFormatter::DateTimeFormatter(DateStyle dateStyle, TimeStyle timeStyle, std::optional<std::string> locale,
                                     std::optional<TimeZone> zone)
    : dateStyle_(dateStyle), timeStyle_(timeStyle), locale_(std::move(locale)), zone_(std::move(zone)) {}

TimeZone DateTimeFormatter::zone() const { return zone_.value_or(TimeZone::current()); }

std::string DateTimeFormatter::format(Date date) const {
    const double seconds = date.unixSeconds();
    if (!std::isfinite(seconds)) throw Error("A date that is not a finite number cannot be shown.");
    if (std::abs(seconds) > calendarLimitSeconds) throw Error("A date outside the calendar cannot be shown.");
    const icu::Locale locale = icu::Locale::createCanonical(locale_.value_or(environmentTimeLocale()).c_str());
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle_), icuStyle(timeStyle_), locale));
    // ICU gives no formatter when both styles are none; neither has anything to show then.
    if (!formatter) {
        if (dateStyle_ == DateStyle::none && timeStyle_ == TimeStyle::none) return {};
        throw Error("The date could not be formatted.");
    }
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone().identifier())));
    icu::UnicodeString text;
    formatter->format(seconds * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace glim
