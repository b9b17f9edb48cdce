#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <optional>
#include <string>

namespace glim {

// The time of day alone in the short form of a locale, as people read it in a sentence:
// "2:05 PM" in the United States, "14:05" in Germany. An immutable value, usable from any thread.
class TimeOfDayFormatter {
public:
    // Absent parts are looked up at each call: the locale from LC_ALL, LC_TIME or LANG (the
    // first that is set and not empty, "C" when none is), the zone the host's.
    explicit TimeOfDayFormatter(std::optional<std::string> locale = std::nullopt,
                                std::optional<TimeZone> zone = std::nullopt);

    // The locale is a POSIX ("de_DE.UTF-8", "C") or ICU ("de_DE", "en-GB") name; "C" and
    // unknown names take the root locale's 24-hour pattern. Throws glim::Error for a date that
    // is not a finite number.
    std::string format(Date date) const;

private:
    std::optional<std::string> locale_;
    std::optional<TimeZone> zone_;
};

}  // namespace glim
