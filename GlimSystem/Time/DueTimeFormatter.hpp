#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <optional>
#include <string>

namespace glim {

// When something is due, as short as the locale allows: the time alone on the same calendar
// day ("3:45 PM"), else with an abbreviated date ("Jan 5, 3:45 PM"). An immutable value, usable
// from any thread.
class DueTimeFormatter {
public:
    // Absent parts are looked up at each call, as TimeOfDayFormatter does.
    explicit DueTimeFormatter(std::optional<std::string> locale = std::nullopt,
                              std::optional<TimeZone> zone = std::nullopt);

    // Throws glim::Error for a date that is not a finite number.
    std::string format(Date due, Date now) const;

private:
    std::optional<std::string> locale_;
    std::optional<TimeZone> zone_;
};

}  // namespace glim
