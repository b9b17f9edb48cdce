/*
 * Writes dates as ISO-8601 text in UTC and reads such text back, with JSON conversions on top. A
 * date is a double of seconds since the reference date, while the calendar work is done in whole
 * Unix seconds, shifted by unixOfReferenceDate. Writing clamps a date that does not fit; reading
 * refuses bad text with an empty result, which decode turns into an exception. Both directions add
 * the fraction to the whole seconds in the same way, so text from format, once parsed, formats to
 * the same text again.
 */
#include "GlimCore/Time/ISO8601.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "GlimSystem/Json/DecodingError.hpp"

namespace glim::ISO8601 {
namespace {

constexpr std::int64_t secondsPerDay = 86400;
// The reference date is 2001-01-01T00:00:00Z, which is 11323 days of 86400 seconds after the Unix
// epoch.
constexpr std::int64_t unixOfReferenceDate = 978307200;
// 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z, in seconds since the reference date.
constexpr std::int64_t earliestWritable = -62167219200 - unixOfReferenceDate;
constexpr std::int64_t latestWritable = 253402300799 - unixOfReferenceDate;

// The instant that `whole` seconds and `milliseconds` stand for, computed exactly as parse does.
double instant(double whole, int milliseconds) {
    return whole + milliseconds / 1000.0;
}

// A cursor that moves forward over text it does not own, so the text must outlive it. A failed
// number() has already passed the digits it read, so callers give up instead of trying another
// form.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }
    bool peek(char expected) const { return position_ < text_.size() && text_[position_] == expected; }
    bool isDigitAhead() const { return position_ < text_.size() && isDigit(text_[position_]); }

    bool take(char expected) {
        if (!peek(expected)) return false;
        ++position_;
        return true;
    }

    // Exactly `count` ASCII digits.
    std::optional<int> number(int count) {
        // Callers ask for two or four digits, so the value cannot overflow.
        int value = 0;
        for (int index = 0; index < count; ++index) {
            if (!isDigitAhead()) return std::nullopt;
            value = value * 10 + (text_[position_++] - '0');
        }
        return value;
    }

    // One or more digits after the decimal point, as nanoseconds; digits past the ninth are dropped.
    std::optional<std::int64_t> fractionNanoseconds() {
        if (!isDigitAhead()) return std::nullopt;
        std::int64_t nanoseconds = 0;
        int digits = 0;
        while (isDigitAhead()) {
            // Nine digits at most enter the value, while `digits` goes on counting so that the
            // padding below is skipped for long fractions. ".5" is padded to 500000000;
            // ".1234567891" gives 123456789.
            if (digits < 9) nanoseconds = nanoseconds * 10 + (text_[position_] - '0');
            ++digits;
            ++position_;
        }
        for (; digits < 9; ++digits) nanoseconds *= 10;
        return nanoseconds;
    }

private:
    static bool isDigit(char character) { return character >= '0' && character <= '9'; }

    std::string_view text_;
    std::size_t position_ = 0;
};

// The zone designator, as seconds east of UTC.
std::optional<std::int64_t> readOffset(Reader& reader) {
    if (reader.take('Z')) return 0;
    // Looked at before the sign is taken, since take moves past it.
    const bool east = reader.peek('+');
    if (!reader.take('+') && !reader.take('-')) return std::nullopt;
    const std::optional<int> hours = reader.number(2);
    if (!hours || *hours > 23) return std::nullopt;
    int minutes = 0;
    if (!reader.atEnd()) {
        // The colon is optional, so the result is ignored: "+02", "+0230" and "+02:30" give 7200,
        // 9000 and 9000. "+02:" is refused, because digits must follow.
        reader.take(':');
        const std::optional<int> read = reader.number(2);
        if (!read || *read > 59) return std::nullopt;
        minutes = *read;
    }
    const std::int64_t offset = *hours * 3600 + minutes * 60;
    return east ? offset : -offset;
}

// "YYYY-MM-DDTHH:MM:SS" of a whole number of seconds since the reference date, in UTC.
std::string secondsText(std::int64_t whole) {
    using namespace std::chrono;
    const std::int64_t unixSeconds = whole + unixOfReferenceDate;
    std::int64_t days = unixSeconds / secondsPerDay;
    std::int64_t secondOfDay = unixSeconds % secondsPerDay;
    // Division truncates towards zero, so a time before 1970 needs one day less. For -1 the
    // remainder -1 becomes 86399 and the day -1, giving 1969-12-31T23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += secondsPerDay;
        --days;
    }
    const year_month_day day{sys_days{std::chrono::days{days}}};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(day.year()),
                       static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                       secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
}

}  // namespace

std::string format(Date date) {
    // NaN is replaced by the reference date first, because clamp cannot order it. The clamp then
    // brings infinities into range, keeps the later cast to an integer valid and holds the year to
    // the four digits that parse expects.
    double seconds = std::isnan(date.secondsSinceReferenceDate) ? 0.0 : date.secondsSinceReferenceDate;
    seconds = std::clamp(seconds, static_cast<double>(earliestWritable),
                         instant(static_cast<double>(latestWritable), 999));

    // Rounded down, not towards zero, so the milliseconds are never negative: -0.25 becomes -1 and
    // 750, written as 2000-12-31T23:59:59.750Z.
    const double whole = std::floor(seconds);
    // Start from the product and step to the largest millisecond whose instant is not later than
    // the date, since 0.123 and the like are not exact and the product may fall either side.
    int milliseconds = std::clamp(static_cast<int>(std::floor((seconds - whole) * 1000.0)), 0, 999);
    while (milliseconds < 999 && instant(whole, milliseconds + 1) <= seconds) ++milliseconds;
    while (milliseconds > 0 && instant(whole, milliseconds) > seconds) --milliseconds;

    return fmt::format("{}.{:03}Z", secondsText(static_cast<std::int64_t>(whole)), milliseconds);
}

std::string formatSeconds(Date date) {
    double seconds = std::isnan(date.secondsSinceReferenceDate) ? 0.0 : date.secondsSinceReferenceDate;
    seconds = std::clamp(seconds, static_cast<double>(earliestWritable), static_cast<double>(latestWritable));
    // The fraction is dropped and not rounded, so this shows the same second as format does for
    // the same date.
    return secondsText(static_cast<std::int64_t>(std::floor(seconds))) + "Z";
}

// Widths are fixed, "T" and "Z" must be capitals and a zone is required. A leap second written as
// 60 is refused.
std::optional<Date> parse(std::string_view text) {
    using namespace std::chrono;
    Reader reader(text);
    const std::optional<int> yearValue = reader.number(4);
    if (!yearValue || !reader.take('-')) return std::nullopt;
    const std::optional<int> monthValue = reader.number(2);
    if (!monthValue || !reader.take('-')) return std::nullopt;
    const std::optional<int> dayValue = reader.number(2);
    if (!dayValue || !reader.take('T')) return std::nullopt;
    const std::optional<int> hours = reader.number(2);
    if (!hours || *hours > 23 || !reader.take(':')) return std::nullopt;
    const std::optional<int> minutes = reader.number(2);
    if (!minutes || *minutes > 59 || !reader.take(':')) return std::nullopt;
    const std::optional<int> secondsValue = reader.number(2);
    if (!secondsValue || *secondsValue > 59) return std::nullopt;
    std::int64_t nanoseconds = 0;
    if (reader.take('.')) {
        const std::optional<std::int64_t> fraction = reader.fractionNanoseconds();
        if (!fraction) return std::nullopt;
        nanoseconds = *fraction;
    }
    const std::optional<std::int64_t> offset = readOffset(reader);
    // Anything left after the zone makes the whole text invalid.
    if (!offset || !reader.atEnd()) return std::nullopt;

    const year_month_day day{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                             std::chrono::day{static_cast<unsigned>(*dayValue)}};
    // The month and day were read without a range check, so this is what refuses month 13. It must
    // precede sys_days, which would carry 2023-02-30 over to 2 March.
    if (!day.ok()) return std::nullopt;
    // The offset is subtracted because clocks east of UTC run ahead: 12:00+02:00 is 10:00Z.
    const std::int64_t unixSeconds = sys_days{day}.time_since_epoch().count() * secondsPerDay +
                                     *hours * 3600 + *minutes * 60 + *secondsValue - *offset;
    const double whole = static_cast<double>(unixSeconds - unixOfReferenceDate);
    return Date{whole + static_cast<double>(nanoseconds) / 1e9};
}

Date decode(const nlohmann::json& value) {
    // Checked first so that a wrong type is reported as a DecodingError and not as the JSON
    // library's own exception.
    if (!value.is_string()) throw DecodingError::typeMismatch("a string");
    const std::string& text = value.get_ref<const std::string&>();
    const std::optional<Date> date = parse(text);
    if (!date) throw DecodingError::dataCorrupted("not an ISO-8601 timestamp: " + text);
    return *date;
}

void fromJson(const nlohmann::json& value, Timestamp& timestamp) {
    // decode throws before the assignment, so a bad value leaves the timestamp as it was.
    timestamp.date = decode(value);
}

nlohmann::ordered_json toJson(const Timestamp& timestamp) {
    // Written in UTC to the millisecond, so a zone offset or finer digits in text read earlier do
    // not come back.
    return format(timestamp.date);
}

}  // namespace glim::ISO8601
