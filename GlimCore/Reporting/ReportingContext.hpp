#pragma once

#include <string_view>

#include "GlimCore/Reporting/ReportingEnumerations.hpp"
#include "GlimCore/Reporting/ReportingVersion.hpp"
#include "GlimSystem/Identity/UUID.hpp"

namespace glim {

// What every usage record and report says of the installation: an anonymous identifier,
// versions and the processor. Nothing more.
struct ReportingContext {
    UUID installID;
    ReportingVersion appVersion;
    ReportingBuild appBuild;
    ReportingVersion osVersion;
    ReportingArchitecture architecture = ReportingArchitecture::x86_64;

    // The context from the build's version texts and the kernel release ("6.1.0-18-amd64"
    // gives "6.1.0"); each falls back to "0.0.0", "0" and "0" when it breaks the wire's rules.
    static ReportingContext make(UUID installID, std::string_view appVersion, std::string_view appBuild,
                                 std::string_view kernelRelease, ReportingArchitecture architecture);

    bool operator==(const ReportingContext&) const = default;
};

// The leading dotted numbers of a kernel release.
std::string_view kernelVersionNumbers(std::string_view release);

}  // namespace glim
