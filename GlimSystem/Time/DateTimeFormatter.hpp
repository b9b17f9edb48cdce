#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <optional>
#include <string>

namespace glim {

// A date and time in the locale's own styles: "1/5/27, 2:05 PM", "Jan 5, 2027, 2:05:09 PM",
// "14:05" with no date. An immutable value, usable from any thread.
class DateTimeFormatter {
public:
    enum class DateStyle { none, shortDate, abbreviated };
    enum class TimeStyle { none, shortTime, medium };

    // Absent parts are looked up at each call, as TimeOfDayFormatter does.
    DateTimeFormatter(DateStyle dateStyle, TimeStyle timeStyle,
                      std::optional<std::string> locale = std::nullopt,
                      std::optional<TimeZone> zone = std::nullopt);

    // Throws glim::Error for a date that is not a finite number or lies outside the calendar.
    std::string format(Date date) const;

    // The zone the formatter writes in, for callers that compare calendar days.
    TimeZone zone() const;

private:
    DateStyle dateStyle_;
    TimeStyle timeStyle_;
    std::optional<std::string> locale_;
    std::optional<TimeZone> zone_;
};

}  // namespace glim
