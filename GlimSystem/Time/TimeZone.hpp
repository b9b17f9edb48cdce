#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace glim {

// An IANA time zone with its full history of offsets. Cheap to copy; immutable, so one
// value may be shared between threads.
class TimeZone {
public:
    // The host's zone as configured now (TZ, else /etc/localtime); UTC if it cannot be told.
    static TimeZone current();
    // nullopt for an identifier the time zone database does not know.
    static std::optional<TimeZone> named(std::string_view identifier);

    std::string identifier() const;
    // Offset of local time from UTC at `date`, daylight saving included.
    double secondsFromGMT(Date date) const;

private:
    struct Zone;

    explicit TimeZone(std::shared_ptr<const Zone> zone) : zone_(std::move(zone)) {}

    std::shared_ptr<const Zone> zone_;

    friend Date startOfLocalDay(Date date, const TimeZone& zone);
    friend class TimeOfDayFormatter;
    friend class DueTimeFormatter;
    friend class DayMonthFormatter;
};

}  // namespace glim
