/*
 * Gathers what every report says about the build and the machine into one ReportingContext. The
 * architecture is fixed when the program is compiled, while the kernel release is read on each
 * call and stays empty when the system gives none.
 */
#include "GlimReporting/Consent/ReportingBuildContext.hpp"

#include "GlimSystem/Process/CurrentProcess.hpp"

namespace glim::reporting {

ReportingContext buildReportingContext(UUID installID) {
    const std::optional<sys::KernelIdentity> kernel = sys::kernelIdentity();
    const std::string release = kernel ? kernel->release : "";
#if defined(__aarch64__)
    constexpr ReportingArchitecture architecture = ReportingArchitecture::arm64;
#else
    constexpr ReportingArchitecture architecture = ReportingArchitecture::x86_64;
#endif
    if (GLIM_EDITION_LOCAL) return ReportingContext::make(installID, "", "", release, architecture);
    return ReportingContext::make(installID, GLIM_PROJECT_VERSION, GLIM_BUILD_NUMBER, release, architecture);
}

}  // namespace glim::reporting
