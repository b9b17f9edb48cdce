#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <optional>
#include <string>

namespace glim {

// A date as its day and abbreviated month in a locale ("5 Jan" in Britain, "Jan 5" in the United
// States), with the year when it falls in another year than now in the locale's calendar
// ("5 Jan 2025"). An immutable value, usable from any thread.
class DayMonthFormatter {
public:
    // Absent parts are looked up at each call, as TimeOfDayFormatter does.
    explicit DayMonthFormatter(std::optional<std::string> locale = std::nullopt,
                               std::optional<TimeZone> zone = std::nullopt);

    // Throws glim::Error for a date that is not a finite number.
    std::string format(Date date, Date now) const;

private:
    std::optional<std::string> locale_;
    std::optional<TimeZone> zone_;
};

}  // namespace glim
