/*
 * Wraps ICU time zones in shared, constant holders: the two factories look a zone up and reject
 * ICU's placeholder for unknown ones, and the other methods only read from it. Copies of a value
 * share the same ICU object.
 */
#include "GlimSystem/Time/TimeZone.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/TimeZoneIcu.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

namespace glim {
namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ICU answers an identifier it does not know with its "Etc/Unknown" zone instead of failing.
bool isUnknown(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    icu::UnicodeString unknown;
    // getID fills its argument and returns a reference to it, so two strings are needed; with one,
    // the comparison would be of a string with itself.
    return zone.getID(id) == icu::TimeZone::getUnknown().getID(unknown);
}

}  // namespace

TimeZone TimeZone::current() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    // getGMT returns a zone ICU owns, so it is cloned before the unique_ptr takes ownership.
    if (!zone || isUnknown(*zone)) zone.reset(icu::TimeZone::getGMT()->clone());
    return TimeZone(std::make_shared<const Zone>(Zone{std::move(zone)}));
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    const auto id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone || isUnknown(*zone)) return std::nullopt;
    return TimeZone(std::make_shared<const Zone>(Zone{std::move(zone)}));
}

std::string TimeZone::identifier() const {
    icu::UnicodeString id;
    zone_->zone->getID(id);
    return utf8(id);
}

double TimeZone::secondsFromGMT(Date date) const {
    if (!std::isfinite(date.secondsSinceReferenceDate))
        throw Error("The offset from GMT cannot be found for a date that is not a finite number.");
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // The false says the time given is UTC, not local wall time.
    zone_->zone->getOffset(date.unixSeconds() * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) throw Error("The date is outside the range the time zone database covers.");
    // ICU gives milliseconds, with daylight saving apart: 3600000 + 3600000 becomes 7200 seconds.
    return (static_cast<double>(raw) + dst) / 1000.0;
}

}  // namespace glim
