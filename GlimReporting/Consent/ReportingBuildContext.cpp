#include "GlimReporting/Consent/ReportingBuildContext.hpp"

#include <sys/utsname.h>

namespace glim::reporting {

ReportingContext buildReportingContext(UUID installID) {
    struct utsname system {};
    const std::string release = ::uname(&system) == 0 ? system.release : "";
#if defined(__aarch64__)
    constexpr ReportingArchitecture architecture = ReportingArchitecture::arm64;
#else
    constexpr ReportingArchitecture architecture = ReportingArchitecture::x86_64;
#endif
    if (GLIM_EDITION_LOCAL) return ReportingContext::make(installID, "", "", release, architecture);
    return ReportingContext::make(installID, GLIM_PROJECT_VERSION, GLIM_BUILD_NUMBER, release, architecture);
}

}  // namespace glim::reporting
