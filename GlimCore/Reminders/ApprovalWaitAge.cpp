#include "GlimCore/Reminders/ApprovalWaitAge.hpp"

#include <cmath>

#include <fmt/format.h>

namespace glim {

ApprovalWaitAge ApprovalWaitAge::since(Date requestedAt, Date now) {
    const double difference = now.secondsSince(requestedAt);
    const double seconds = difference > 0 ? difference : 0;  // also catches not-a-number
    // Formatted from the truncated double, so a wait of any length stays a plain number.
    std::string label = seconds < 60 ? fmt::format("{:.0f}s", std::trunc(seconds))
                                     : fmt::format("{:.0f}m", std::trunc(seconds / 60));
    return {.label = std::move(label), .isEscalated = seconds >= escalationSeconds};
}

}  // namespace glim
