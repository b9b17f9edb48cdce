#include "GlimSystem/Time/DateTimeFormatter.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/EnvironmentTimeLocale.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace glim {

namespace {

// Beyond about 290,000 years either side the calendar's fields no longer hold the date.
constexpr double calendarLimitSeconds = 9e12;

icu::DateFormat::EStyle icuStyle(DateTimeFormatter::DateStyle style) {
    switch (style) {
        case DateTimeFormatter::DateStyle::none:
            return icu::DateFormat::kNone;
        case DateTimeFormatter::DateStyle::shortDate:
            return icu::DateFormat::kShort;
        case DateTimeFormatter::DateStyle::abbreviated:
            return icu::DateFormat::kMedium;
    }
    return icu::DateFormat::kNone;
}

icu::DateFormat::EStyle icuStyle(DateTimeFormatter::TimeStyle style) {
    switch (style) {
        case DateTimeFormatter::TimeStyle::none:
            return icu::DateFormat::kNone;
        case DateTimeFormatter::TimeStyle::shortTime:
            return icu::DateFormat::kShort;
        case DateTimeFormatter::TimeStyle::medium:
            return icu::DateFormat::kMedium;
    }
    return icu::DateFormat::kNone;
}

using FormatterKey =
    std::tuple<std::string, DateTimeFormatter::DateStyle, DateTimeFormatter::TimeStyle, std::string>;

// Making an ICU formatter loads the locale's patterns, far dearer than formatting; the made ones
// are kept per thread, since an ICU formatter may not be used by two threads at once. Absent
// when both styles are none.
icu::DateFormat* icuFormatter(const FormatterKey& key) {
    // A few locales and zones at most; a program switching between more only makes them again.
    constexpr std::size_t kept = 16;
    thread_local std::map<FormatterKey, std::unique_ptr<icu::DateFormat>> formatters;
    if (const auto found = formatters.find(key); found != formatters.end()) return found->second.get();
    if (formatters.size() >= kept) formatters.clear();
    const auto& [localeName, dateStyle, timeStyle, zone] = key;
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), icu::Locale::createCanonical(localeName.c_str())));
    if (formatter)
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    return formatters.emplace(key, std::move(formatter)).first->second.get();
}

}  // namespace

DateTimeFormatter::DateTimeFormatter(DateStyle dateStyle, TimeStyle timeStyle,
                                     std::optional<std::string> locale, std::optional<TimeZone> zone)
    : dateStyle_(dateStyle), timeStyle_(timeStyle), locale_(std::move(locale)), zone_(std::move(zone)) {}

TimeZone DateTimeFormatter::zone() const {
    return zone_.value_or(TimeZone::current());
}

std::string DateTimeFormatter::format(Date date) const {
    const double seconds = date.unixSeconds();
    if (!std::isfinite(seconds)) throw Error("A date that is not a finite number cannot be shown.");
    if (std::abs(seconds) > calendarLimitSeconds) throw Error("A date outside the calendar cannot be shown.");
    icu::DateFormat* formatter = icuFormatter(
        {locale_.value_or(environmentTimeLocale()), dateStyle_, timeStyle_, zone().identifier()});
    // ICU gives no formatter when both styles are none; neither has anything to show then.
    if (!formatter) {
        if (dateStyle_ == DateStyle::none && timeStyle_ == TimeStyle::none) return {};
        throw Error("The date could not be formatted.");
    }
    icu::UnicodeString text;
    formatter->format(seconds * 1000.0, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace glim
