#pragma once

#include <optional>
#include <string>

#include "GlimCore/Configuration/AppEdition.hpp"

namespace glim::reporting {

// Where reports go and what the user is told about it. The base addresses are set when the
// program is built; a build without them has no reporting service, so nothing leaves.
struct ReportingConsent {
    ReportingConsent() = delete;

    enum class Channel { usageStatistics, crashReports };

    // The service's base address for the edition; empty when this build has none.
    static std::string endpoint(AppEdition edition);
    // The name of where reports go; nullopt when there is no service.
    static std::optional<std::string> destination(AppEdition edition);
    // The sentence shown beside the consent question; nullopt when there is no service.
    static std::optional<std::string> disclosure(AppEdition edition);
    // The privacy statement's address; empty when this build names none.
    static std::string privacyPage();
};

// The host of an https address ("https://reports.example.org:8443/x" gives
// "reports.example.org"); empty for anything else.
std::string httpsHost(const std::string& url);

}  // namespace glim::reporting
