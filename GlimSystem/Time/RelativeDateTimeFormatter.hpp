#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <optional>
#include <string>

namespace glim {

// How long ago or ahead a date is, in the largest whole unit that fits, abbreviated as a locale
// writes it ("5 min. ago", "in 2 hr." in English). Months count 30 days and years 365. An
// immutable value, usable from any thread.
class RelativeDateTimeFormatter {
public:
    // Without a locale, the time locale of the environment at each call, as DayMonthFormatter.
    explicit RelativeDateTimeFormatter(std::optional<std::string> locale = std::nullopt);

    // Throws glim::Error for a date that is not a finite number.
    std::string format(Date date, Date now) const;

private:
    std::optional<std::string> locale_;
};

}  // namespace glim
