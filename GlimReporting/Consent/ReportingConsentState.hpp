#pragma once

#include <cstdint>
#include <optional>

#include "GlimSystem/Time/Date.hpp"

namespace glim {
struct Configuration;
}

namespace glim::reporting {

// What the reporting controller is told about consent, derived from a configuration.
struct ReportingConsentState {
    bool usage = false;
    std::optional<Date> crashSince{};
    std::int64_t purgeGeneration = 0;

    static ReportingConsentState from(const Configuration& configuration);

    // After a save failed, the file still holds the old choice while the user asked for a new
    // one: a channel stays on only when both say on, so an unsaved switch-off is never ignored.
    static ReportingConsentState afterFailedSave(const ReportingConsentState& onDisk,
                                                 const ReportingConsentState& intended);

    // Without a reporting service nothing is collected, written or sent.
    ReportingConsentState reachable(bool hasEndpoint) const;

    bool operator==(const ReportingConsentState&) const = default;
};

}  // namespace glim::reporting
