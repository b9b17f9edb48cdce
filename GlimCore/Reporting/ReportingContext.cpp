/*
 * Assembles the installation's context from raw build and kernel texts, substituting a fixed value
 * where a check refuses the text, so make always yields a complete context.
 */
#include "GlimCore/Reporting/ReportingContext.hpp"

namespace glim {

std::string_view kernelVersionNumbers(std::string_view release) {
    std::size_t end = 0;
    // Dots left at the end of the scan are dropped below, so "6.1.-rc" gives "6.1", and "rc6"
    // gives empty text.
    while (end < release.size() && ((release[end] >= '0' && release[end] <= '9') || release[end] == '.'))
        ++end;
    while (end > 0 && release[end - 1] == '.') --end;
    return release.substr(0, end);
}

ReportingContext ReportingContext::make(UUID installID, std::string_view appVersion,
                                        std::string_view appBuild, std::string_view kernelRelease,
                                        ReportingArchitecture architecture) {
    return {
        installID,
        ReportingVersion::make(appVersion).value_or(ReportingVersion{"0.0.0"}),
        ReportingBuild::make(appBuild).value_or(ReportingBuild{"0"}),
        ReportingVersion::make(kernelVersionNumbers(kernelRelease)).value_or(ReportingVersion{"0"}),
        architecture,
    };
}

}  // namespace glim
