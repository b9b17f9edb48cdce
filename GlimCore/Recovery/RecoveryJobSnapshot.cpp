/*
 * Maps job phases to their stored text and back. The parser compares its input with toString() of
 * each entry in allRecoveryJobPhases, so a phase missing from that array would not parse.
 */
#include "GlimCore/Recovery/RecoveryJobSnapshot.hpp"

namespace glim {

std::string_view toString(RecoveryJobSnapshot::Phase phase) {
    using Phase = RecoveryJobSnapshot::Phase;
    switch (phase) {
        case Phase::waiting:
            return "waiting";
        case Phase::sending:
            return "sending";
        case Phase::sent:
            return "sent";
        case Phase::confirmed:
            return "confirmed";
        case Phase::uncertain:
            return "uncertain";
        case Phase::failed:
            return "failed";
        case Phase::exhausted:
            return "exhausted";
        case Phase::cancelled:
            return "cancelled";
        case Phase::expired:
            return "expired";
        // The one text that differs from its enumerator's name; RecoveryJob::isScheduled()
        // compares stored phases with it.
        case Phase::needsReset:
            return "needs-reset";
        case Phase::unknown:
            return "unknown";
    }
    return "unknown";
}

std::optional<RecoveryJobSnapshot::Phase> parseRecoveryJobPhase(std::string_view rawValue) {
    for (RecoveryJobSnapshot::Phase phase : allRecoveryJobPhases) {
        if (toString(phase) == rawValue) return phase;
    }
    // Empty rather than unknown, so the caller chooses the fallback, as jobSnapshots() does.
    return std::nullopt;
}

}  // namespace glim
